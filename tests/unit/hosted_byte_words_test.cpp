// The word operations (upper case, bytes below a limit, short copies) and a path's last
// component found a few bytes a step, against the same done byte by byte.
#include "base/byte_words.hpp"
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

// below: no mark when no byte is under the limit, and its lowest mark on the first one that
// is, for every byte value in every place beside neighbours that could borrow from it.
TEST(ByteWords, BelowMarksFirstSmallByteExactly) {
    for (int limit : {1, 14, 0x2D, 0x80}) {
        for (int place = 0; place < 8; ++place) {
            for (int value = 0; value < 256; ++value) {
                unsigned char bytes[8];
                std::memset(bytes, place % 2 ? 0x80 : limit, sizeof bytes);
                bytes[place] = static_cast<unsigned char>(value);
                int first = 8;
                for (int i = 7; i >= 0; --i)
                    if (bytes[i] < limit) first = i;
                std::uint64_t marks =
                    byte_words::below(byte_words::load(bytes), static_cast<std::uint8_t>(limit));
                if (first == 8) {
                    ASSERT_EQ(marks, 0u) << "limit " << limit << " value " << value;
                } else {
                    ASSERT_EQ(__builtin_ctzll(marks) / 8, first)
                        << "limit " << limit << " value " << value << " at " << place;
                }
            }
        }
    }
}

// skip_not_below: as far as a byte loop would get past the bytes from the limit up, for
// every start, bound and limit, with small bytes anywhere, also in the overlapping last word.
TEST(ByteWords, SkipNotBelowStopsWhereAByteLoopWould) {
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        std::uint8_t bytes[40];
        for (std::uint8_t& byte : bytes)
            byte = random() % 4 == 0 ? static_cast<std::uint8_t>(random() % 0x30)
                                     : static_cast<std::uint8_t>(random());
        std::size_t bound = random() % (sizeof bytes + 1);
        std::size_t start = random() % (bound + 1);
        std::uint8_t limit = static_cast<std::uint8_t>(1 + random() % 0x2F);
        std::size_t expected = start;
        while (expected < bound && bytes[expected] >= limit) ++expected;
        std::size_t got = byte_words::skip_not_below(bytes, start, bound, limit);
        // Never past the first small byte; there exactly, or at the bound, once a word fits.
        ASSERT_LE(got, expected);
        ASSERT_GE(got, start);
        if (bound - start >= 8) {
            ASSERT_EQ(got, expected) << "start " << start << " bound " << bound;
        }
    }
}

// copy: exactly count bytes, whatever the count, the bytes around them untouched.
TEST(ByteWords, CopyWritesExactlyItsBytes) {
    std::uint8_t from[44];
    for (std::size_t i = 0; i < sizeof from; ++i) from[i] = static_cast<std::uint8_t>(i + 1);
    for (std::size_t count = 0; count <= 40; ++count) {
        std::uint8_t to[44];
        std::memset(to, 0xEE, sizeof to);
        byte_words::copy(to + 2, from, count);
        for (std::size_t i = 0; i < sizeof to; ++i) {
            std::uint8_t expected = i >= 2 && i < 2 + count ? from[i - 2] : 0xEE;
            ASSERT_EQ(to[i], expected) << "count " << count << " at " << i;
        }
    }
}

// equal: any one byte that differs, anywhere in count, makes two texts unequal; bytes past
// count never count.
TEST(ByteWords, EqualSeesEveryByteOfItsCountAndNoOther) {
    for (std::size_t count = 0; count <= 40; ++count) {
        std::uint8_t a[44];
        std::uint8_t b[44];
        for (std::size_t i = 0; i < sizeof a; ++i) a[i] = b[i] = static_cast<std::uint8_t>(i * 7);
        b[count] ^= 0x01; // just past the count
        ASSERT_TRUE(byte_words::equal(a, b, count)) << "count " << count;
        for (std::size_t at = 0; at < count; ++at) {
            b[at] ^= 0x80;
            ASSERT_FALSE(byte_words::equal(a, b, count)) << "count " << count << " at " << at;
            b[at] ^= 0x80;
        }
    }
    // same(): texts of one size compared, texts of two sizes never the same.
    EXPECT_TRUE(byte_words::same("NAME.TXT", "NAME.TXT"));
    EXPECT_FALSE(byte_words::same("NAME.TXT", "NAME.TX"));
    EXPECT_FALSE(byte_words::same("NAME.TXT", "NAME.TXU"));
    EXPECT_TRUE(byte_words::same("", ""));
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
