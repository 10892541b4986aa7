// A word's bytes made upper case at once, against the same done byte by byte.
#include "platform/hosted/byte_words.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tidyrun::hosted {
namespace {

TEST(ByteWords, UpperCaseChangesOnlyAsciiLetters) {
    // Every byte value in every place of the word, beside neighbours that could carry into it.
    for (int place = 0; place < 8; ++place) {
        for (int value = 0; value < 256; ++value) {
            unsigned char bytes[8];
            std::memset(bytes, value == 0xFF ? 'z' : 0xFF, sizeof bytes);
            bytes[place] = static_cast<unsigned char>(value);
            std::uint64_t word;
            std::memcpy(&word, bytes, sizeof word);
            std::uint64_t upper = byte_words::upper_case(word);
            unsigned char got[8];
            std::memcpy(got, &upper, sizeof got);
            for (int i = 0; i < 8; ++i) {
                unsigned char expected =
                    bytes[i] >= 'a' && bytes[i] <= 'z' ? bytes[i] - 0x20 : bytes[i];
                ASSERT_EQ(got[i], expected) << "value " << value << " at " << place;
            }
        }
    }
}

} // namespace
} // namespace tidyrun::hosted
