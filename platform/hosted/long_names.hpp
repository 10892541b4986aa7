// How a hosted machine judges one component of a path under long names. An 8.3 component
// is matched as on DOS against the DOS names; an 8.3 pattern, where the machine reads
// wildcards both ways, must also match the host name by the host's reading of it (see
// HostPattern), so that "*_old.txt" reaches only the names that end so. Any other component
// is a long name, matched against the host names alone by the host's reading, and never
// reaches an alias. Case is the host's (NameCase). The core has already refused the bytes
// no component may hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/name_case.hpp"

namespace tidyrun::hosted {

/// The rule of the POSIX machine and of the simulated PC, one for all: a view or pattern
/// given it knows that it folds ASCII letters alone.
const NameCase& ascii_name_case();

/// How a host reads "*" and "?" in a name. posix: "*" any run of characters, dots
/// included, "?" exactly one. windows: cmd's reading, the same but "?" also matching none
/// before a dot or at the end, "*.*" and "*" every name, ".*" at the end also the names
/// without an extension and a trailing "." the names without one alone.
enum class WildcardReading : std::uint8_t { posix, windows };

/// What a machine gives the shared name rules: its case and its reading of wildcards.
struct NameRules {
    const NameCase* name_case = &ascii_name_case();
    WildcardReading wildcards = WildcardReading::posix;
    /// Whether an 8.3 pattern is read both ways; false leaves it the DOS reading alone (the
    /// simulated PC's default).
    bool host_reading = true;
};

/// One character of a host name from at, which it passes: a UTF-8 sequence as its code
/// point, or a byte that begins none as DC80h plus the byte, which no text character is.
char32_t next_character(std::string_view text, std::size_t& at);

/// Whether an 8.3 component: 1 to 8 bytes and an optional extension of 0 to 3 bytes after
/// one dot, each byte one a DOS name may hold or a wildcard.
bool is_short_component(std::string_view component);

/// The name with each character in the upper case name_case gives it, as UTF-8 (a byte that
/// begins no character kept as it is): two names are the same without regard to case when
/// their folded names are the same bytes.
std::string folded_name(std::string_view name, const NameCase& name_case);

/// Whether two names are the same without regard to case, as name_case compares them.
bool same_ignoring_case(std::string_view a, std::string_view b,
                        const NameCase& name_case = ascii_name_case());

/// A pattern as the host reads it, ready to be matched against many host names.
class HostPattern {
  public:
    HostPattern(std::string_view pattern, WildcardReading reading, const NameCase& name_case);
    bool matches(std::string_view name) const;

  private:
    /// The whole pattern, or (windows) its part before a ".*" or "." that also lets it
    /// reach the names without an extension.
    bool matches_characters(const std::vector<char32_t>& pattern, std::string_view name) const;

    const NameCase* name_case_;
    WildcardReading reading_;
    bool every_name_ = false;
    std::vector<char32_t> pattern_; ///< its characters, in upper case; "*" and "?" as they are
    /// windows: the pattern without its ".*" or "." at the end, for the names with no dot.
    std::vector<char32_t> without_extension_;
    bool has_without_extension_ = false;
    bool only_without_extension_ = false; ///< a trailing ".": the names with no dot alone
};

/// A component that holds a wildcard, ready to be matched against many names.
class ComponentPattern {
  public:
    ComponentPattern(std::string_view component, const NameRules& rules);
    bool is_short() const { return short_; }
    /// Whether the pattern reaches the host name seen under the DOS name.
    bool matches(std::string_view host_name, std::string_view dos_name) const;
    /// The fields of an 8.3 pattern, in upper case.
    const dos_names::Fields& fields() const { return fields_; }

  private:
    /// An 8.3 pattern's fields as two words, bytes 0 to 7 and 8 to 10: where a name's
    /// upper-case fields must have what bytes (a "?" cares for none).
    struct Words {
        std::uint64_t of[2] = {};
    };
    static Words words_of(const dos_names::Fields& fields);

    bool short_;
    bool host_reading_;
    dos_names::Fields fields_{};
    Words care_{};
    Words want_{};
    HostPattern host_;
};

} // namespace tidyrun::hosted
