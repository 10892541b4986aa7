// A short text kept in place and zero-ended, for the names and paths the file layer copies
// at every entry: one bounded copy, where a std::string's assignment costs several times
// the bytes it moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_words.hpp"

namespace tidyrun::hosted {

/// Up to Room - 1 bytes and their zero.
template <std::size_t Room>
class KeptText {
  public:
    KeptText() { text_[0] = '\0'; }

    /// Keeps the texts joined; false, and nothing kept, when they are longer than Room - 1
    /// bytes together.
    [[nodiscard]] bool assign(std::string_view text, std::string_view more = {}) {
        std::size_t size = text.size() + more.size();
        if (size >= Room) {
            size_ = 0;
            text_[0] = '\0';
            return false;
        }
        byte_words::copy(bytes(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        byte_words::copy(bytes() + text.size(), reinterpret_cast<const std::uint8_t*>(more.data()),
                         more.size());
        text_[size] = '\0';
        size_ = size;
        return true;
    }

    const char* c_str() const { return text_; }
    std::string_view view() const { return {text_, size_}; }

  private:
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(text_); }

    char text_[Room];
    std::size_t size_ = 0;
};

} // namespace tidyrun::hosted
