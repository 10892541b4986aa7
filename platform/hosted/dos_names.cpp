#include "platform/hosted/dos_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/byte_words.hpp"

namespace tidyrun::dos_names {

namespace {

/// A pattern's part in its field: a "*" fills the rest of the field with "?", the rest with
/// blanks, and a byte beyond the field's width is dropped.
void fill_pattern_field(std::string_view part, char* field, std::size_t width) {
    std::size_t size = std::min(part.size(), width);
    char padding = ' ';
    std::size_t star = part.substr(0, size).find('*');
    if (star != std::string_view::npos) {
        size = star;
        padding = '?';
    }
    std::copy_n(part.data(), size, field);
    std::fill(field + size, field + width, padding);
}

} // namespace

Fields pattern_fields(std::string_view pattern) {
    Fields result;
    std::size_t dot = pattern.find('.');
    std::string_view name = pattern.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    fill_pattern_field(name, result.data(), 8);
    fill_pattern_field(extension, result.data() + 8, 3);
    return result;
}

Fields name_fields(std::string_view name) {
    // Each part copied into blanks: this is made for every name a pattern is tried on.
    Fields result;
    result.fill(' ');
    std::size_t dot = 0;
    while (dot < name.size() && name[dot] != '.') ++dot;
    auto to = reinterpret_cast<std::uint8_t*>(result.data());
    auto from = reinterpret_cast<const std::uint8_t*>(name.data());
    byte_words::copy(to, from, std::min<std::size_t>(dot, 8));
    if (dot < name.size())
        byte_words::copy(to + 8, from + dot + 1, std::min<std::size_t>(name.size() - dot - 1, 3));
    return result;
}

std::string name_text(const Fields& fields) {
    std::string_view all(fields.data(), fields.size());
    std::string_view name = all.substr(0, 8);
    std::string_view extension = all.substr(8);
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    extension = extension.substr(0, extension.find_last_not_of(' ') + 1);
    std::string text(name);
    if (!extension.empty()) {
        text.push_back('.');
        text.append(extension);
    }
    return text;
}

bool has_wildcards(std::string_view text) {
    for (char c : text)
        if (c == '*' || c == '?') return true;
    return false;
}

bool matches(const Fields& pattern, const Fields& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && upper(pattern[i]) != upper(name[i])) return false;
    return true;
}

bool matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return false;
    return matches(pattern_fields(pattern), name_fields(name));
}

namespace {

/// Which bytes may stand in a DOS name, one entry a byte.
constexpr std::array<bool, 256> allowed_characters = [] {
    std::array<bool, 256> allowed{};
    for (int byte = 0x80; byte < 0x100; ++byte) allowed[byte] = true;
    for (int byte = 'A'; byte <= 'Z'; ++byte) allowed[byte] = allowed[byte + 0x20] = true;
    for (int byte = '0'; byte <= '9'; ++byte) allowed[byte] = true;
    for (char punctuation : std::string_view("!#$%&'()-@^_`{}~"))
        allowed[static_cast<unsigned char>(punctuation)] = true;
    return allowed;
}();

/// The same without the lower-case letters: the bytes of a name already in upper case.
constexpr std::array<bool, 256> upper_case_characters = [] {
    std::array<bool, 256> allowed = allowed_characters;
    for (int byte = 'a'; byte <= 'z'; ++byte) allowed[byte] = false;
    return allowed;
}();

/// 1 to 8 of the characters, then at most one dot with 1 to 3 more (a dot is none of them).
bool is_short_name_of(std::string_view name, const std::array<bool, 256>& characters) {
    // One pass: the run of characters before the first other byte, which must be the dot,
    // then the run after it, which must reach the end.
    const auto* begin = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = begin + name.size();
    const auto* at = begin;
    while (at != end && characters[*at]) ++at;
    std::size_t stem = static_cast<std::size_t>(at - begin);
    if (stem == 0 || stem > 8) return false;
    if (at == end) return true;
    if (*at != '.') return false;
    const auto* extension = ++at;
    while (at != end && characters[*at]) ++at;
    std::size_t extension_size = static_cast<std::size_t>(at - extension);
    return at == end && extension_size >= 1 && extension_size <= 3;
}

} // namespace

bool is_allowed_character(unsigned char byte) {
    return allowed_characters[byte];
}

bool is_short_name(std::string_view name) {
    return is_short_name_of(name, allowed_characters);
}

bool is_upper_case_short_name(std::string_view name) {
    return is_short_name_of(name, upper_case_characters);
}

std::string upper_case(std::string_view name) {
    std::string result(name);
    for (char& c : result) c = upper(c);
    return result;
}

} // namespace tidyrun::dos_names
