// The list reader over arbitrary bytes: a FILELIST of the input on the simulated PC, read
// to its end through at_end and read_item as the deletion run reads it, once with DOS's
// reader and once by lines, as a host reads it.
//
// Invariants of both: the end test never fails; a read gives an item of at most 32766
// bytes, or fails with 5 (an item too long, its bytes consumed) or 62 (nothing left to
// read, and the end test then says so); every read consumes at least one byte; the loop
// ends, having consumed the file up to where its data ends exactly; no temporary string is
// left behind. DOS's reader: no item holds a zero byte or a 1Ah, and the data ends at the
// first 1Ah. By lines: the data ends at the first 1Ah that starts a line; each line gives
// one item, the line less its line end (LF, or CR LF), blanks and tabs trimmed at both
// ends and then the quotes around it; a line longer than 32766 bytes gives 5, and the
// next item is the next line's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/list_reader.hpp"

using tidyrun::fuzz::escaped;
using tidyrun::fuzz::ListReader;

namespace {

/// By lines: the items the lines of the readable bytes give; "" with too_long for a line
/// whose bytes after its leading blanks pass the limit.
struct LineItem {
    std::string text;
    bool too_long = false;
};

std::vector<LineItem> line_items(std::string_view readable) {
    std::vector<LineItem> items;
    std::size_t start = 0;
    while (start < readable.size()) {
        std::size_t end = readable.find('\n', start);
        std::size_t next = end == std::string_view::npos ? readable.size() : end + 1;
        if (end == std::string_view::npos) end = readable.size();
        std::string_view line = readable.substr(start, end - start);
        if (end < readable.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        LineItem item;
        std::size_t first = line.find_first_not_of(" \t");
        std::string_view raw = first == std::string_view::npos ? "" : line.substr(first);
        if (raw.size() > tidyrun::longest_raw_item) {
            item.too_long = true;
        } else {
            std::size_t last = raw.find_last_not_of(" \t");
            raw = last == std::string_view::npos ? "" : raw.substr(0, last + 1);
            if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
                raw = raw.substr(1, raw.size() - 2);
            item.text = raw;
        }
        items.push_back(item);
        start = next;
    }
    return items;
}

/// By lines: where the data ends, at the first 1Ah that starts a line.
std::size_t readable_by_lines(std::string_view contents) {
    for (std::size_t at = 0; at < contents.size(); at = contents.find('\n', at) + 1) {
        if (contents[at] == '\x1a') return at;
        if (contents.find('\n', at) == std::string_view::npos) break;
    }
    return contents.size();
}

void read_by_dos_rules(std::string_view contents) {
    std::size_t end_mark = contents.find('\x1a');
    std::uint64_t readable = end_mark == std::string_view::npos ? contents.size() : end_mark;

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
}

void read_by_lines(std::string_view contents) {
    std::size_t readable = readable_by_lines(contents);
    std::vector<LineItem> expected = line_items(contents.substr(0, readable));
    ListReader reader(contents, true);
    std::size_t reads = 0;
    bool first = true;
    while (first || !reader.at_end()) {
        first = false;
        std::string where = "line " + std::to_string(reads + 1);
        FUZZ_CHECK(reads <= expected.size(), where + ": more items than lines");
        std::uint64_t before = reader.position();
        ListReader::Item item = reader.read_item();
        std::uint64_t after = reader.position();
        if (reads == expected.size()) {
            // Only the first read of an empty list finds nothing.
            FUZZ_CHECK(reads == 0 && item.condition == 62, where + ": an item past the lines");
            FUZZ_CHECK(reader.at_end(), where + ": 62 before the end");
            break;
        }
        const LineItem& line = expected[reads++];
        if (line.too_long) {
            FUZZ_CHECK(item.condition == 5, where + ": condition " +
                                                std::to_string(item.condition) +
                                                " for a line too long");
        } else {
            FUZZ_CHECK(item.condition == 0,
                       where + ": condition " + std::to_string(item.condition));
            FUZZ_CHECK(item.text == line.text,
                       where + ": " + escaped(item.text) + " for " + escaped(line.text));
        }
        FUZZ_CHECK(after > before, where + ": nothing consumed");
        FUZZ_CHECK(after <= readable, where + ": consumed up to " + std::to_string(after));
    }
    FUZZ_CHECK(reads == expected.size(), "the end came after " + std::to_string(reads) + " of " +
                                             std::to_string(expected.size()) + " lines");
    FUZZ_CHECK(reader.position() == readable, "the end came at byte " +
                                                  std::to_string(reader.position()) + " of " +
                                                  std::to_string(readable));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view contents(reinterpret_cast<const char*>(data), size);
    read_by_dos_rules(contents);
    read_by_lines(contents);
    return 0;
}
