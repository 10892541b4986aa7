// DOS paths of drive C: as the hosted machines take them apart, once per path: the
// directories they name from the root, and their last component.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"

namespace tidyrun::hosted {

/// Either separator of a DOS path.
constexpr bool is_separator(char c) {
    return c == '\\' || c == '/';
}

/// How many characters AH=47h gives for the current directory: 63 in DOS's 64-byte buffer,
/// the zero included; with long names 256, so that the whole DOS path "C:\DIRECTORY" is at
/// most 259 bytes.
inline constexpr std::size_t current_directory_room = 63;
inline constexpr std::size_t long_current_directory_room = 259 - 3;

/// AH=47h's answer: the current directory's path in DOS names (without drive and leading
/// backslash) into the buffer, zero-ended. False, the buffer untouched, when it does not fit
/// the room of a buffer of that size.
inline bool give_current_directory(std::string_view dos_path, std::span<char> buffer) {
    std::size_t room = buffer.size() > 64 ? long_current_directory_room : current_directory_room;
    if (dos_path.size() > room) return false;
    std::memcpy(buffer.data(), dos_path.data(), dos_path.size());
    buffer[dos_path.size()] = '\0';
    return true;
}

/// A component as DOS compares it: upper case, in its 8.3 fields, back to NAME.EXT.
std::string canonical_name(std::string_view component);
/// Whether a component is its own canonical name (a valid 8.3 name in upper case), as the
/// names the core normalised are.
bool is_canonical_name(std::string_view component);
/// A path taken apart: the directories from the root as spelt ("." and ".." resolved), each
/// to be judged under long names, and the last component ("." or ".." there leave it
/// empty).
struct DosPath {
    std::vector<std::string> directories;
    std::string last;
};

/// Parses a DOS path, relative ones under the working directory's DOS path (without drive
/// and leading backslash). Either separator. DOS error 3: another drive, a network path, a
/// wildcard or an empty name in a directory, ".." above the root.
Status parse_dos_path(std::string_view text, std::string_view working, DosPath& path);

/// Where the last component of a path starts (after its last separator or its drive), and
/// whether it holds a wildcard: one pass from the end.
struct LastComponent {
    std::size_t at = 0;
    bool wildcards = false;
};
LastComponent last_component_of(std::string_view text);

} // namespace tidyrun::hosted
