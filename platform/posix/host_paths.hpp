// DOS paths of drive C: parsed once: split into the directory they name and their last
// component, and the directory found from a small cache of the last ones used (by the
// text of the path before its last component) instead of walking again from '/'.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"
#include "platform/posix/host_failures.hpp"

namespace tidyrun::posix {

struct Directory;

/// A component as DOS compares it: upper case, in its 8.3 fields, back to NAME.EXT.
std::string canonical_name(std::string_view component);
/// Whether a component is its own canonical name (a valid 8.3 name in upper case), as the
/// names the core normalised are.
bool is_canonical_name(std::string_view component);

/// A path taken apart: the directories from the root in canonical DOS names ("." and ".."
/// resolved), and the last component in upper case ("." or ".." there leave it empty).
struct DosPath {
    std::vector<std::string> directories;
    std::string last;
};

/// Parses a DOS path, relative ones under the working directory's DOS path (without drive
/// and leading backslash). Either separator. 3: another drive, a network path, a wildcard
/// or an empty name in a directory, ".." above the root.
Status parse_dos_path(std::string_view text, std::string_view working, HostFailures& failures,
                      DosPath& path);

/// Where the last component of a path starts: after its last separator or its drive.
std::size_t last_component_at(std::string_view text);

/// The directories of the last few paths, by the exact text before their last component.
class PathCache {
  public:
    Directory* find(std::string_view directory_text) const;
    void remember(std::string_view directory_text, Directory* directory);
    void clear();

  private:
    struct Slot {
        std::string text;
        Directory* directory = nullptr;
    };
    std::array<Slot, 8> slots_{};
    std::size_t next_ = 0; ///< the slot the next new text takes
};

} // namespace tidyrun::posix
