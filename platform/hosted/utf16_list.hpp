// A list file in UTF-16LE (as Windows PowerShell 5 writes text) read as UTF-8, piece by
// piece, so that the core sees the bytes of a list written in UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tidyrun::hosted {

/// Whether a file's first bytes are the UTF-16LE byte-order mark FF FE.
bool starts_as_utf16le(std::span<const std::uint8_t> first_bytes);

/// Turns UTF-16LE text, given in pieces of any size, into UTF-8. The byte-order mark at the
/// start of the text is dropped. A surrogate pair, or a code unit, split between two pieces
/// is completed by the next. A surrogate without its partner, and an odd byte left at the
/// end, each become a zero byte, which no name holds: its line is refused as a bad name
/// rather than read as another name, and no broken text vanishes unseen.
class Utf16leToUtf8 {
  public:
    /// Appends the UTF-8 of the piece to out.
    void add(std::span<const std::uint8_t> piece, std::vector<std::uint8_t>& out);
    /// At the end of the text: appends a zero byte for what add() still holds, if anything.
    void finish(std::vector<std::uint8_t>& out);

  private:
    void add_unit(char16_t unit, std::vector<std::uint8_t>& out);

    bool at_start_ = true;
    bool has_low_byte_ = false;
    std::uint8_t low_byte_ = 0;
    char16_t high_surrogate_ = 0; ///< 0 when none waits for its low half
};

/// The whole UTF-16LE text as UTF-8.
std::vector<std::uint8_t> utf8_of_utf16le(std::span<const std::uint8_t> text);

} // namespace tidyrun::hosted
