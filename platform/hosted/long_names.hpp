// How a hosted machine judges one component of a path under long names. An 8.3 component
// is matched as on DOS against the DOS names, except that an exact one first means the host
// name it is byte for byte, then one it is without regard to ASCII case, and only then an
// alias; and that an 8.3 pattern reaches an aliased host name only when the host name's own
// extension is the alias's extension in full, so "*.HTM" never reaches page.html. Any other
// component is a long name, compared with the host names alone, without regard to case.
// The core has already refused the bytes no component may hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/hosted/dos_names.hpp"

namespace tidyrun::hosted {

/// Whether a component is an 8.3 one: 1 to 8 bytes and an optional extension of 0 to 3
/// bytes after one dot, each byte one a DOS name may hold or a wildcard.
bool is_short_component(std::string_view component);

/// Whether two names are the same without regard to ASCII case.
bool same_ignoring_case(std::string_view a, std::string_view b);

/// A component that holds a wildcard, ready to be matched against many names.
class ComponentPattern {
  public:
    explicit ComponentPattern(std::string_view component);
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
    dos_names::Fields fields_{};
    Words care_{};
    Words want_{};
    std::string text_;
};

/// A long pattern's match: "*" any run of bytes, dots included, "?" one byte, without
/// regard to ASCII case.
bool long_pattern_matches(std::string_view pattern, std::string_view name);

} // namespace tidyrun::hosted
