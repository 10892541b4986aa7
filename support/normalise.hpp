// File specification normalisation: every file service turns the file specification it is given
// into a full upper-case 8.3 path before DOS sees it, or, where the machine has long names,
// into a full path whose components are kept as typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "platform/machine.hpp"
#include "support/channels.hpp"
#include "support/host.hpp"

namespace tidyrun {

/// A normalised specification: a drive, a colon and a path from the root (or a network path
/// kept with its two leading separators), at most 129 characters (259 with long names),
/// zero-ended.
struct NormalisedSpecification {
    /// Room for the longest result, the "*.*" that the presence query may add, and the zero.
    /// Only the text up to its zero counts, so the rest is never cleared (once per entry).
    char text[longest_specification + 4];
    SpecificationIndex length = 0;
    /// Where the last component begins: the text before it is the directory part.
    SpecificationIndex last_component = 0;
    /// Where the host conventions are built: whether the last component may hold a
    /// wildcard, false only where the machine's long names were followed and it holds none,
    /// so that it names one file at most. Set by every normalisation there; the DOS program
    /// has no use for it.
    bool wildcards;
};

inline bool is_separator(std::uint8_t byte) {
    return byte == '\\' || byte == '/';
}

/// Room for the name DOS knows a file by: a normalised DOS specification or DOS's canonical
/// name, and the zero.
inline constexpr std::size_t known_name_room = longest_dos_specification + 1;

/// Into known (known_name_room bytes): the name DOS knows the file of a normalised DOS path
/// by, so that two spellings of one file are seen to be one: the canonical name DOS gives
/// (AH=60h on DOS 3 or later, which also sees through SUBST and a second mount) where it
/// gives one, else the path itself; each component's trailing dots and blanks then dropped,
/// as DOS drops them. Gives where its last component starts.
std::size_t known_name(Machine& machine, const char* path, char* known);

/// Normalises specification into result. Drive letters and a to z are made upper case, the
/// current drive and directory are put in front where the file specification names none (the
/// directory asked anew on every call), "." and ".." are resolved and each component is
/// shaped to 8.3. Fails with 64 for a character or component that breaks a rule, a result
/// beyond 129 characters or ".." above the root; with 68 for a drive that does not exist or
/// whose current directory cannot be read; with the condition of a critical error.
/// Trailing blanks and zeros go, but where the machine reads the list by lines, whose trim
/// is the only one. With the machine's long names, "." and ".." are resolved as text and
/// every other component is kept as typed: 64 for a control byte, DEL or one of " < > | :,
/// a wildcard before the last component, a component beyond 255 bytes or a result beyond
/// 259; the machine judges each component as an 8.3 or a long name.
Completion normalise_specification(Machine& machine, const Host& host,
                                   std::span<const std::uint8_t> specification,
                                   NormalisedSpecification& result);

} // namespace tidyrun
