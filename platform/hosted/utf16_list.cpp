#include "platform/hosted/utf16_list.hpp"

#include "platform/hosted/utf8.hpp"

namespace tidyrun::hosted {

namespace {

constexpr char16_t byte_order_mark = 0xFEFF;
/// What a unit that is no character becomes: a zero byte, which makes its line a name the
/// core refuses, rather than U+FFFD, which would name another file.
constexpr std::uint8_t broken_unit = 0x00;

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

bool starts_as_utf16le(std::span<const std::uint8_t> first_bytes) {
    return first_bytes.size() >= 2 && first_bytes[0] == 0xFF && first_bytes[1] == 0xFE;
}

void Utf16leToUtf8::add(std::span<const std::uint8_t> piece, std::vector<std::uint8_t>& out) {
    for (std::uint8_t byte : piece) {
        if (!has_low_byte_) {
            low_byte_ = byte;
            has_low_byte_ = true;
            continue;
        }
        has_low_byte_ = false;
        add_unit(static_cast<char16_t>(low_byte_ | (byte << 8)), out);
    }
}

void Utf16leToUtf8::add_unit(char16_t unit, std::vector<std::uint8_t>& out) {
    bool first = at_start_;
    at_start_ = false;
    if (high_surrogate_ != 0) {
        char16_t high = high_surrogate_;
        high_surrogate_ = 0;
        if (is_low_surrogate(unit)) {
            append_utf8(out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
        out.push_back(broken_unit);
    }
    if (is_high_surrogate(unit))
        high_surrogate_ = unit;
    else if (is_low_surrogate(unit))
        out.push_back(broken_unit);
    else if (!(first && unit == byte_order_mark))
        append_utf8(out, unit);
}

void Utf16leToUtf8::finish(std::vector<std::uint8_t>& out) {
    if (high_surrogate_ != 0 || has_low_byte_) out.push_back(broken_unit);
    high_surrogate_ = 0;
    has_low_byte_ = false;
}

std::vector<std::uint8_t> utf8_of_utf16le(std::span<const std::uint8_t> text) {
    std::vector<std::uint8_t> out;
    Utf16leToUtf8 transcoder;
    transcoder.add(text, out);
    transcoder.finish(out);
    return out;
}

} // namespace tidyrun::hosted
