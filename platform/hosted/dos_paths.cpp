#include "platform/hosted/dos_paths.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/hosted/byte_words.hpp"
#include "platform/hosted/dos_names.hpp"

namespace tidyrun::hosted {

bool is_canonical_name(std::string_view component) {
    return dos_names::is_upper_case_short_name(component);
}

std::string canonical_name(std::string_view component) {
    if (is_canonical_name(component)) return std::string(component);
    return dos_names::name_text(dos_names::name_fields(dos_names::upper_case(component)));
}

LastComponent last_component_of(std::string_view text) {
    enum : std::uint8_t { plain, separator, wildcard };
    static constexpr std::array<std::uint8_t, 256> kinds = [] {
        std::array<std::uint8_t, 256> table{};
        table['\\'] = table['/'] = separator;
        table['*'] = table['?'] = wildcard;
        return table;
    }();
    bool wildcards = false;
    std::size_t end = text.size();
    if constexpr (std::endian::native == std::endian::little) {
        // A word at a time from the end, its first byte lowest.
        for (; end >= 8; end -= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + end - 8, sizeof word);
            std::uint64_t separators =
                byte_words::bytes_equal(word, '\\') | byte_words::bytes_equal(word, '/');
            std::uint64_t wild =
                byte_words::bytes_equal(word, '*') | byte_words::bytes_equal(word, '?');
            if (separators != 0) {
                int last_bit = 63 - __builtin_clzll(separators);
                bool wild_after = last_bit < 63 && (wild >> (last_bit + 1)) != 0;
                return {end - 8 + static_cast<std::size_t>(last_bit / 8) + 1,
                        wildcards || wild_after};
            }
            wildcards = wildcards || wild != 0;
        }
    }
    for (std::size_t at = end; at > 0; --at) {
        std::uint8_t kind = kinds[static_cast<unsigned char>(text[at - 1])];
        if (kind == separator) return {at, wildcards};
        wildcards = wildcards || kind == wildcard;
    }
    return {text.size() >= 2 && text[1] == ':' ? std::size_t{2} : 0, wildcards};
}

Status parse_dos_path(std::string_view text, std::string_view working, DosPath& path) {
    const Status not_found = Status::dos_error(dos_error::path_not_found);
    if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1]))
        return not_found; // a network path: no network here
    if (text.size() >= 2 && text[1] == ':') {
        if ((text[0] | 0x20) != 'c') return not_found;
        text.remove_prefix(2);
    }
    path.directories.clear();
    path.last.clear();
    std::vector<std::string_view> parts;
    auto split = [&](std::string_view from) {
        std::size_t start = 0;
        for (std::size_t at = 0; at <= from.size(); ++at)
            if (at == from.size() || is_separator(from[at])) {
                parts.push_back(from.substr(start, at - start));
                start = at + 1;
            }
    };
    if (text.empty() || !is_separator(text.front())) {
        if (!working.empty()) split(working);
    } else {
        text.remove_prefix(1);
    }
    split(text);
    std::string last(parts.back());
    parts.pop_back();
    if (last == "." || last == "..") {
        parts.push_back(last == "." ? "." : "..");
        last.clear();
    }
    for (std::string_view part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (path.directories.empty()) return not_found;
            path.directories.pop_back();
            continue;
        }
        if (part.empty() || dos_names::has_wildcards(part)) return not_found;
        path.directories.emplace_back(part);
    }
    path.last = std::move(last);
    return success;
}

} // namespace tidyrun::hosted
