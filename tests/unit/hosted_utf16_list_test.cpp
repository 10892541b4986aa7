// The UTF-16LE list transcoder of the hosted machines: whole texts, and the same texts given
// in two pieces split at every byte, as a file's blocks split them.
#include "platform/hosted/utf16_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidyrun::hosted {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(Utf16List, TranscodesWholeAndSplitAnywhere) {
    struct Row {
        const char* name;
        std::string utf16le;
        std::string utf8;
    } rows[] = {
        {"ASCII, the mark dropped", std::string("\xff\xfe" "A\0\r\0\n\0", 8), "A\r\n"},
        {"no mark", std::string("A\0B\0", 4), "AB"},
        {"a second mark is text", std::string("\xff\xfe\xff\xfe" "A\0", 6), "\xef\xbb\xbf" "A"},
        {"two and three UTF-8 bytes", std::string("\xe9\0\xe5\x65", 4), "\xc3\xa9\xe6\x97\xa5"},
        {"a surrogate pair", std::string("\x3d\xd8\x00\xde", 4), "\xf0\x9f\x98\x80"},
        {"a lone high surrogate before a letter", std::string("\x3d\xd8" "A\0", 4),
         "\xef\xbf\xbd" "A"},
        {"two high surrogates then a low", std::string("\x3d\xd8\x3d\xd8\x00\xde", 6),
         "\xef\xbf\xbd\xf0\x9f\x98\x80"},
        {"a lone low surrogate", std::string("\x00\xde" "A\0", 4), "\xef\xbf\xbd" "A"},
        {"a high surrogate last", std::string("A\0\x3d\xd8", 4), "A\xef\xbf\xbd"},
        {"an odd last byte", std::string("A\0B", 3), "A\xef\xbf\xbd"},
        {"NUL and 1Ah stay what they are", std::string("\0\0\x1a\0", 4), std::string("\0\x1a", 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> input = bytes_of(row.utf16le);
        EXPECT_EQ(utf8_of_utf16le(input), bytes_of(row.utf8));
        for (std::size_t split = 0; split <= input.size(); ++split) {
            SCOPED_TRACE(split);
            std::vector<std::uint8_t> out;
            Utf16leToUtf8 transcoder;
            transcoder.add(std::span(input).first(split), out);
            transcoder.add(std::span(input).subspan(split), out);
            transcoder.finish(out);
            EXPECT_EQ(out, bytes_of(row.utf8));
        }
    }
}

TEST(Utf16List, RecognisesTheMark) {
    EXPECT_TRUE(starts_as_utf16le(bytes_of("\xff\xfe")));
    EXPECT_FALSE(starts_as_utf16le(bytes_of("\xff")));
    EXPECT_FALSE(starts_as_utf16le(bytes_of("\xfe\xff")));
    EXPECT_FALSE(starts_as_utf16le(bytes_of("\xef\xbb\xbf")));
}

} // namespace
} // namespace tidyrun::hosted
