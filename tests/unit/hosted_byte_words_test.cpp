// A word's bytes made upper case at once, and a path's last component found a few bytes a
// step, against the same done byte by byte.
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

// The four-bytes-a-step scan against the plain one, over paths of every length and mix.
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
