// A word's bytes made upper case at once, against the same done byte by byte.
#include "platform/hosted/byte_words.hpp"
#include "platform/hosted/dos_paths.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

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

TEST(ByteWords, BytesEqualMarksOnlyThatByte) {
    for (int wanted : {0x00, int{'*'}, int{'/'}, 0x7F, 0x80, 0xFF}) {
        for (int value = 0; value < 256; ++value) {
            unsigned char bytes[8];
            std::memset(bytes, value, sizeof bytes);
            bytes[3] = static_cast<unsigned char>(wanted);
            std::uint64_t word;
            std::memcpy(&word, bytes, sizeof word);
            std::uint64_t marks = byte_words::bytes_equal(word, static_cast<std::uint8_t>(wanted));
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ((marks >> (8 * i + 7)) & 1, bytes[i] == wanted ? 1u : 0u)
                    << "wanted " << wanted << " value " << value << " at " << i;
            ASSERT_EQ(marks & ~0x8080808080808080u, 0u);
        }
    }
}

// The word-at-a-time scan against the plain one, over paths of every length and mix.
TEST(ByteWords, LastComponentAsAPlainScanFindsIt) {
    std::mt19937 random(7);
    const char alphabet[] = {'a', 'Z', '\\', '/', '*', '?', ':', '.', '\x80', '\xAF'};
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text) c = alphabet[random() % sizeof alphabet];
        std::size_t at = text.size();
        while (at > 0 && text[at - 1] != '\\' && text[at - 1] != '/') --at;
        if (at == 0 && text.size() >= 2 && text[1] == ':') at = 2;
        bool wildcards = text.find_first_of("*?", at) != std::string::npos ||
                         (at == 2 && text.find_first_of("*?") != std::string::npos &&
                          text.find_first_of("\\/") == std::string::npos);
        LastComponent got = last_component_of(text);
        ASSERT_EQ(got.at, at) << text;
        ASSERT_EQ(got.wildcards, wildcards) << text;
    }
}

} // namespace
} // namespace tidyrun::hosted
