// UTF-8 encoding of one Unicode character, for the hosted machines' text.
#pragma once

#include <cstdint>

namespace tidyrun::hosted {

/// Appends the one to four UTF-8 bytes of the character c (at most 10FFFFh) to out, any
/// container of bytes or chars with push_back.
template <class Bytes>
void append_utf8(Bytes& out, char32_t c) {
    using Byte = typename Bytes::value_type;
    auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<Byte>(byte)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

} // namespace tidyrun::hosted
