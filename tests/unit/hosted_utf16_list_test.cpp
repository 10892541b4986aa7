// The UTF-16LE list transcoder of the hosted machines: whole texts, and the same texts given
// in two pieces split at every byte, as a file's blocks split them. A unit that is no
// character becomes a zero byte, which the list reader's line then keeps.
#include "platform/hosted/utf16_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidyrun::hosted {
namespace {

/// The bytes of a literal, zero bytes included.
template <std::size_t size>
std::string raw(const char (&text)[size]) {
    // The explicit length keeps embedded zero bytes, at which a string built from the bare pointer
    // would stop; the 1 taken off is the literal's own terminator.
    return std::string(text, size - 1);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(Utf16List, TranscodesWholeAndSplitAnywhere) {
    struct Row {
        const char* name;
        std::string utf16le;
        std::string utf8;
    } rows[] = {
        {"ASCII, the mark dropped", raw("\xff\xfe\x41\0\r\0\n\0"), "A\r\n"},
        {"no mark", raw("A\0B\0"), "AB"},
        {"a second mark is text", raw("\xff\xfe\xff\xfe\x41\0"), "\xef\xbb\xbf\x41"},
        {"two and three UTF-8 bytes", raw("\xe9\0\xe5\x65"), "\xc3\xa9\xe6\x97\xa5"},
        {"a surrogate pair", raw("\x3d\xd8\x00\xde"), "\xf0\x9f\x98\x80"},
        {"a lone high surrogate before a letter", raw("\x3d\xd8\x41\0"), raw("\0\x41")},
        {"two high surrogates then a low", raw("\x3d\xd8\x3d\xd8\x00\xde"),
         raw("\0\xf0\x9f\x98\x80")},
        {"a lone low surrogate", raw("\x00\xde\x41\0"), raw("\0\x41")},
        {"a high surrogate last", raw("A\0\x3d\xd8"), raw("A\0")},
        {"an odd last byte", raw("A\0B"), raw("A\0")},
        {"U+FFFD itself is a character", raw("\xfd\xff"), "\xef\xbf\xbd"},
        {"NUL and 1Ah stay what they are", raw("\0\0\x1a\0"), raw("\0\x1a")},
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

// Both bytes are needed, in the order FF FE. A lone FF, the big-endian mark and the UTF-8 mark are
// refused.
TEST(Utf16List, RecognisesTheMark) {
    EXPECT_TRUE(starts_as_utf16le(bytes_of("\xff\xfe")));
    EXPECT_FALSE(starts_as_utf16le(bytes_of("\xff")));
    EXPECT_FALSE(starts_as_utf16le(bytes_of("\xfe\xff")));
    EXPECT_FALSE(starts_as_utf16le(bytes_of("\xef\xbb\xbf")));
}

} // namespace
} // namespace tidyrun::hosted
