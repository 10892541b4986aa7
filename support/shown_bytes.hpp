// How the program shows bytes it did not write itself (an entry as read, a host path) on a
// line of its own output: a control byte, which would act on the terminal, as \xNN; every
// other byte as it is. The one rule for standard error's lines and the dry run's paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "support/error_report.hpp"

namespace tidyrun {

/// A text's bytes, as the shown-bytes rules take them.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// The text that shows one byte: a control byte (below 20h, and 7Fh) as \xNN with
/// upper-case hex digits, any other byte as itself.
class ShownByte {
  public:
    explicit ShownByte(std::uint8_t byte) {
        if (byte >= 0x20 && byte != 0x7F) {
            text_[0] = static_cast<char>(byte);
            length_ = 1;
            return;
        }
        text_[0] = '\\';
        text_[1] = 'x';
        text_[2] = hex_digit(byte >> 4);
        text_[3] = hex_digit(byte);
        length_ = 4;
    }
    std::string_view text() const { return {text_, length_}; }

  private:
    char text_[4];
    std::uint8_t length_;
};

/// How many bytes the shown form of bytes has.
inline std::size_t shown_length(std::string_view bytes) {
    std::size_t length = 0;
    for (char byte : bytes) length += ShownByte(static_cast<std::uint8_t>(byte)).text().size();
    return length;
}

} // namespace tidyrun
