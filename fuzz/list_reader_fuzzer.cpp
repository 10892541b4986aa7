// The list reader over arbitrary bytes: a FILELIST of the input on the simulated PC, read
// to its end through at_end and read_item as the deletion run reads it.
//
// Invariants: the end test never fails; a read gives an item of at most 32766 bytes with
// no zero byte and no 1Ah in it, or fails with 5 (an item too long, its bytes consumed) or
// 62 (only blanks were left, and the end test then says so); every read consumes at least
// one byte; the loop ends, having consumed the file up to its first 1Ah exactly; no
// temporary string is left behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/list_reader.hpp"

using tidyrun::fuzz::escaped;
using tidyrun::fuzz::ListReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view contents(reinterpret_cast<const char*>(data), size);
    std::size_t end_mark = contents.find('\x1a');
    std::uint64_t readable = end_mark == std::string_view::npos ? size : end_mark;

    ListReader reader(contents);
    std::size_t reads = 0;
    // The prefix is read without an end test first, as the deletion run reads it.
    bool first = true;
    while (first || !reader.at_end()) {
        first = false;
        FUZZ_CHECK(++reads <= readable + 1, "more reads than bytes: the reader makes no progress");
        std::uint64_t before = reader.position();
        ListReader::Item item = reader.read_item();
        std::uint64_t after = reader.position();
        std::string where =
            "read " + std::to_string(reads) + " from byte " + std::to_string(before);
        if (item.condition == 0) {
            FUZZ_CHECK(item.text.size() <= tidyrun::longest_raw_item,
                       where + ": an item of " + std::to_string(item.text.size()) + " bytes");
            FUZZ_CHECK(item.text.find('\0') == std::string::npos,
                       where + ": " + escaped(item.text));
            FUZZ_CHECK(item.text.find('\x1a') == std::string::npos,
                       where + ": " + escaped(item.text));
        } else {
            FUZZ_CHECK(item.condition == 5 || item.condition == 62,
                       where + ": condition " + std::to_string(item.condition));
            if (item.condition == 5)
                FUZZ_CHECK(after - before > tidyrun::longest_raw_item,
                           where + ": too long after " + std::to_string(after - before) + " bytes");
            if (item.condition == 62) FUZZ_CHECK(reader.at_end(), where + ": 62 before the end");
        }
        // An empty file has nothing to consume for its prefix; every other read moves on.
        if (readable > 0 || item.condition != 62)
            FUZZ_CHECK(after > before, where + ": nothing consumed");
        FUZZ_CHECK(after <= readable, where + ": consumed up to " + std::to_string(after));
    }
    FUZZ_CHECK(reader.position() == readable, "the end came at byte " +
                                                  std::to_string(reader.position()) + " of " +
                                                  std::to_string(readable));
    return 0;
}
