/*
 * Reduces DOS components to 8.3 form with the dos_names helpers and takes paths apart using string
 * views. The parser puts the working directory's parts ahead of a relative path's, so a single
 * loop resolves dots across both. Nothing here consults the disk or keeps state between calls.
 */
#include "platform/hosted/dos_paths.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/hosted/dos_names.hpp"

namespace tidyrun::hosted {

bool is_canonical_name(std::string_view component) {
    return dos_names::is_upper_case_short_name(component);
}

std::string canonical_name(std::string_view component) {
    if (is_canonical_name(component)) return std::string(component);
    // Cuts at the first dot and drops what overflows a field: "longfilename.text" becomes
    // "LONGFILE.TEX".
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
    // Four plain bytes (kind 0) a step from the end, then a byte at a time.
    auto kind_before = [&text](std::size_t at) {
        return kinds[static_cast<unsigned char>(text[at - 1])];
    };
    // The OR is zero only when all four bytes are plain; otherwise the byte loop finds which one
    // matters. "C:\A\*.TXT" skips ".TXT", notes the "*", then stops at the backslash with at = 5.
    while (end >= 4 && (kind_before(end) | kind_before(end - 1) | kind_before(end - 2) |
                        kind_before(end - 3)) == plain)
        end -= 4;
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
    // Failures above leave path untouched; later ones may leave directories partly filled.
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
        // An empty working directory is the root; splitting it would add an empty part, refused
        // below.
        if (!working.empty()) split(working);
    } else {
        text.remove_prefix(1);
    }
    split(text);
    // split adds a part even for empty text, so back() is valid; a trailing separator gives an
    // empty last.
    std::string last(parts.back());
    parts.pop_back();
    if (last == "." || last == "..") {
        // Literals are pushed because a view of last would not survive the clear.
        parts.push_back(last == "." ? "." : "..");
        last.clear();
    }
    for (std::string_view part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (path.directories.empty()) return not_found;
            // With working "A\B", "..\C.TXT" drops B and leaves A.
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
