// DOS file names as the hosted machines (POSIX, Windows, the simulated PC) need them: 8.3
// names in their fixed-width fields, and DOS's own wildcard matching. Real DOS does this itself.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tidyrun::dos_names {

/// A name in the fields DOS keeps it in: 8 name and 3 extension bytes, blank-padded.
using Fields = std::array<char, 11>;

/// The fields of a search pattern: "*" fills the rest of its field with "?", a character
/// beyond its field's width is dropped, so "*A.DOC" acts as "*.DOC".
Fields pattern_fields(std::string_view pattern);
/// The fields of a plain name NAME.EXT.
Fields name_fields(std::string_view name);
/// The text NAME.EXT of a name's fields: trailing blanks of each field dropped, the dot only
/// with an extension.
std::string name_text(const Fields& fields);
/// Whether a name or pattern holds a wildcard ("*" or "?").
bool has_wildcards(std::string_view text);
/// DOS's match: "?" matches any byte, the padding too, so "A??.TXT" matches "A.TXT".
bool matches(const Fields& pattern, const Fields& name);
bool matches(std::string_view pattern, std::string_view name);

/// Whether a byte may stand in a DOS name: letters, digits, bytes from 80h up and
/// ! # $ % & ' ( ) - @ ^ _ ` { } ~ (lower-case letters count, as their upper-case forms).
bool is_allowed_character(unsigned char byte);
/// Whether name is already a valid 8.3 DOS name: 1 to 8 allowed characters, then at most
/// one dot with 1 to 3 more. No leading dot, no blank.
bool is_short_name(std::string_view name);
/// Whether name is a valid 8.3 DOS name with no lower-case letter.
bool is_upper_case_short_name(std::string_view name);
/// The upper-case form of a byte as DOS and the long-name rules compare: a to z only.
constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}
/// The upper-case form of a name (a to z only; other bytes unchanged).
std::string upper_case(std::string_view name);

} // namespace tidyrun::dos_names
