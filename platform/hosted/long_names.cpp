/*
 * Compares host names with each other and with wildcard patterns, whatever the case and even where
 * their bytes are no valid UTF-8. Text passes through next_character and then the upper of a
 * NameCase, so names and patterns are judged character by character. ComponentPattern sits on top:
 * a component that fits 8.3 is matched against the DOS name's fields and, where the rules ask for
 * it, also against the host name through HostPattern; a longer one goes by the host name alone.
 */
#include "platform/hosted/long_names.hpp"

#include <array>
#include <cstring>

#include "base/byte_words.hpp"
#include "platform/hosted/utf8.hpp"

namespace tidyrun::hosted {

namespace {

// Wildcards count as short bytes, so a pattern such as *.TXT still gets the DOS match of its
// fields.
bool is_short_byte(char c) {
    return c == '*' || c == '?' || dos_names::is_allowed_character(static_cast<unsigned char>(c));
}

// A byte that is no UTF-8 becomes this plus its distance from 80h, so FFh reads as DCFFh. These
// values are surrogates, which next_character refuses to decode, so no real character can be
// mistaken for one.
constexpr char32_t stray_byte = 0xDC80;

/// A pattern's characters, in upper case as name_case sees them.
std::vector<char32_t> characters_of(std::string_view text, const NameCase& name_case) {
    std::vector<char32_t> characters;
    for (std::size_t at = 0; at < text.size();)
        characters.push_back(name_case.upper(next_character(text, at)));
    return characters;
}

bool has_dot(std::string_view name) {
    return name.find('.') != std::string_view::npos;
}

} // namespace

const NameCase& ascii_name_case() {
    static const AsciiCase ascii;
    return ascii;
}

// Needs at < text.size() and moves it on by at least one byte, so the callers' loops end. C3h A9h
// gives size 2, keeps 3 from the lead, and (3 << 6) | 29h makes E9h.
char32_t next_character(std::string_view text, std::size_t& at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // Continuation bytes and the leads C0h and C1h get 0. Those two could only begin overlong
    // forms, which is why size 2 needs no further check below.
    std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (size != 0 && lead <= 0xF4 && at + size <= text.size()) {
        char32_t c = lead & (0x7F >> size);
        bool whole = true;
        for (std::size_t i = 1; i < size && whole; ++i) {
            whole = (byte(at + i) & 0xC0) == 0x80;
            c = (c << 6) | (byte(at + i) & 0x3F);
        }
        // No overlong form, no surrogate, nothing beyond 10FFFFh.
        bool shortest = (size == 3 && c >= 0x800) || (size == 4 && c >= 0x10000) || size == 2;
        if (whole && shortest && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF) {
            at += size;
            return c;
        }
    }
    // Only the lead is used up; the bytes after it are read afresh. E2h 41h gives DCE2h and then
    // the letter A.
    ++at;
    return stray_byte + (lead - 0x80);
}

std::string folded_name(std::string_view name, const NameCase& name_case) {
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        std::size_t from = at;
        char32_t c = next_character(name, at);
        // A stray byte is copied as it was, not encoded as a surrogate, so names that differ only
        // in such bytes stay different.
        if (c >= stray_byte && c < stray_byte + 0x80)
            folded.push_back(name[from]);
        else
            append_utf8(folded, name_case.upper(c));
    }
    return folded;
}

// Splits at the first dot. "A." passes with an empty extension; ".TXT" fails for its empty name
// and "A.HTML" for its four-letter extension.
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

bool same_ignoring_case(std::string_view a, std::string_view b, const NameCase& name_case) {
    // Most often the very same bytes: a host name already spelt as asked.
    if (a == b) return true;
    // Told by address, which works because ascii_name_case gives one static object. Only there
    // must the sizes agree: other rules may pair characters whose UTF-8 lengths differ.
    bool ascii = &name_case == &ascii_name_case();
    if (ascii && a.size() != b.size()) return false;
    // ASCII letters fold alike under every rule: byte by byte while both are ASCII.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && static_cast<unsigned char>(a[i]) < 0x80 &&
           static_cast<unsigned char>(b[i]) < 0x80) {
        if (dos_names::upper(a[i]) != dos_names::upper(b[i])) return false;
        ++i;
    }
    if (ascii) return a.substr(i) == b.substr(i);
    std::size_t at_a = i;
    std::size_t at_b = i;
    while (at_a < a.size() && at_b < b.size())
        if (name_case.upper(next_character(a, at_a)) != name_case.upper(next_character(b, at_b)))
            return false;
    // Both must be used up, or a name would equal a longer one that begins with it.
    return at_a == a.size() && at_b == b.size();
}

// Keeps a pointer to name_case, which must outlive the pattern. Under the Windows reading,
// "READ*.*" also finds README, by way of "READ*" without the extension, and "READ*." finds only
// names without a dot.
HostPattern::HostPattern(std::string_view pattern, WildcardReading reading,
                         const NameCase& name_case)
    : name_case_(&name_case), reading_(reading), pattern_(characters_of(pattern, name_case)) {
    if (reading_ != WildcardReading::windows) return;
    if (pattern == "*" || pattern == "*.*") {
        every_name_ = true;
    } else if (pattern.ends_with(".*")) {
        // The last two characters are the dot and the star, each one element after decoding.
        without_extension_.assign(pattern_.begin(), pattern_.end() - 2);
        has_without_extension_ = true;
    } else if (pattern.ends_with('.')) {
        without_extension_.assign(pattern_.begin(), pattern_.end() - 1);
        has_without_extension_ = only_without_extension_ = true;
    }
}

bool HostPattern::matches(std::string_view name) const {
    if (every_name_) return true;
    if (only_without_extension_)
        return !has_dot(name) && matches_characters(without_extension_, name);
    if (matches_characters(pattern_, name)) return true;
    return has_without_extension_ && !has_dot(name) && matches_characters(without_extension_, name);
}

bool HostPattern::matches_characters(const std::vector<char32_t>& pattern,
                                     std::string_view name) const {
    // The places in the pattern that the name so far leaves open, all at once: each
    // character of the name moves them on, so no pattern costs more than its length a
    // character. A component is at most 255 bytes, and so is its pattern.
    constexpr std::size_t most = 256;
    const std::size_t size = pattern.size();
    // A longer pattern matches nothing. The arrays have one place more than most, so open[size],
    // the place after the last character, is always within them.
    if (size >= most) return false;
    std::array<bool, most + 1> open{};
    std::array<bool, most + 1> next{};
    bool empty_question = false; // whether "?" may match none where the name stands
    auto close = [&] {
        // What a "*" (and a "?" that may match none) lets through without a character.
        for (std::size_t p = 0; p < size; ++p)
            if (open[p] && (pattern[p] == U'*' || (pattern[p] == U'?' && empty_question)))
                open[p + 1] = true;
    };
    open[0] = true;
    const bool windows = reading_ == WildcardReading::windows;
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = next_character(name, at);
        empty_question = windows && c == U'.';
        close();
        char32_t upper = name_case_->upper(c);
        next.fill(false);
        bool any = false;
        for (std::size_t p = 0; p < size; ++p) {
            if (!open[p]) continue;
            // A star keeps its own place open to take more characters; close has already opened
            // the place after it. For "A*B" and AXB the open places go from 0 to 1, stay at 1
            // after X, and reach 3 with B.
            if (pattern[p] == U'*') {
                next[p] = any = true;
            } else if (pattern[p] == U'?' || pattern[p] == upper) {
                next[p + 1] = any = true;
            }
        }
        if (!any) return false;
        open = next;
    }
    empty_question = windows;
    close();
    return open[size];
}

// The fields become two words and a mask. A "?" gets a mask byte of 0, any other byte FFh, so that
// matches can compare several bytes at once.
ComponentPattern::ComponentPattern(std::string_view component, const NameRules& rules)
    : short_(is_short_component(component)), host_reading_(!short_ || rules.host_reading),
      host_(component, rules.wildcards, *rules.name_case) {
    if (!short_) return;
    fields_ = dos_names::pattern_fields(dos_names::upper_case(component));
    dos_names::Fields care;
    for (std::size_t i = 0; i < care.size(); ++i) care[i] = fields_[i] == '?' ? 0 : '\xFF';
    care_ = words_of(care);
    want_ = words_of(fields_);
    // Without this the code of "?" would stay in want_ and never equal the name's byte, which the
    // mask turns to 0.
    for (int word = 0; word < 2; ++word) want_.of[word] &= care_.of[word];
}

// Eight bytes go to the first word and three to the second. The machine's byte order does not
// matter, since pattern, mask and name are all loaded this way.
ComponentPattern::Words ComponentPattern::words_of(const dos_names::Fields& fields) {
    Words words;
    std::memcpy(&words.of[0], fields.data(), 8);
    std::memcpy(&words.of[1], fields.data() + 8, 3);
    return words;
}

bool ComponentPattern::matches(std::string_view host_name, std::string_view dos_name) const {
    if (short_) {
        // DOS's match of the fields, as dos_names::matches makes it, a word at a time.
        Words name = words_of(dos_names::name_fields(dos_name));
        for (int word = 0; word < 2; ++word)
            if ((byte_words::upper_case(name.of[word]) & care_.of[word]) != want_.of[word])
                return false;
    }
    // Reached by a short component only once its fields match, so with host_reading_ set both
    // readings must agree; a long one never looks at dos_name.
    return !host_reading_ || host_.matches(host_name);
}

} // namespace tidyrun::hosted
