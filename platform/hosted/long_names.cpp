#include "platform/hosted/long_names.hpp"

#include <cstring>

#include "support/byte_words.hpp"

namespace tidyrun::hosted {

namespace {

bool is_short_byte(char c) {
    return c == '*' || c == '?' || dos_names::is_allowed_character(static_cast<unsigned char>(c));
}

/// What follows a name's last dot, or nothing; leading dots start no extension, as in the
/// alias made of the name (".profile" has none).
std::string_view extension_of(std::string_view name) {
    std::size_t dot = name.rfind('.');
    std::size_t first_other = name.find_first_not_of('.');
    if (dot == std::string_view::npos || first_other == std::string_view::npos || dot < first_other)
        return {};
    return name.substr(dot + 1);
}

} // namespace

bool is_short_component(std::string_view component) {
    std::size_t dot = component.find('.');
    std::string_view name = component.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
    if (name.empty() || name.size() > 8 || extension.size() > 3) return false;
    for (char c : name)
        if (!is_short_byte(c)) return false;
    for (char c : extension)
        if (!is_short_byte(c)) return false;
    return true;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Most often the very same bytes: a host name already in upper case.
    if (a == b) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (dos_names::upper(a[i]) != dos_names::upper(b[i])) return false;
    return true;
}

bool long_pattern_matches(std::string_view pattern, std::string_view name) {
    // The usual walk with one saved place: after a "*", a mismatch retries one byte later.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || dos_names::upper(pattern[p]) ==
                                                                   dos_names::upper(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

ComponentPattern::ComponentPattern(std::string_view component)
    : short_(is_short_component(component)), text_(component) {
    if (!short_) return;
    fields_ = dos_names::pattern_fields(dos_names::upper_case(component));
    dos_names::Fields care;
    for (std::size_t i = 0; i < care.size(); ++i) care[i] = fields_[i] == '?' ? 0 : '\xFF';
    care_ = words_of(care);
    want_ = words_of(fields_);
    for (int word = 0; word < 2; ++word) want_.of[word] &= care_.of[word];
}

ComponentPattern::Words ComponentPattern::words_of(const dos_names::Fields& fields) {
    Words words;
    std::memcpy(&words.of[0], fields.data(), 8);
    std::memcpy(&words.of[1], fields.data() + 8, 3);
    return words;
}

bool ComponentPattern::matches(std::string_view host_name, std::string_view dos_name) const {
    if (!short_) return long_pattern_matches(text_, host_name);
    // DOS's match of the fields, as dos_names::matches makes it, a word at a time.
    Words name = words_of(dos_names::name_fields(dos_name));
    for (int word = 0; word < 2; ++word)
        if ((byte_words::upper_case(name.of[word]) & care_.of[word]) != want_.of[word])
            return false;
    // A host name seen under its own upper-case form is no alias.
    if (same_ignoring_case(host_name, dos_name)) return true;
    return same_ignoring_case(extension_of(host_name), extension_of(dos_name));
}

} // namespace tidyrun::hosted
