// List-file input on the simulated PC: items, the end test, and the failures of open, read
// and close.
#include "support/list_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.hpp"
#include "support/conditions.hpp"
#include "tests/unit/error_report.hpp"
#include "tests/unit/sim_run.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;
using Names = std::vector<std::string>;

/// A list file on the simulated PC, opened on channel 1.
struct Reader {
    // The file goes into the root of C:, which is the current folder until a test sets another, so
    // the bare name FILELIST finds it. The default config gives the DOS rules, under which commas
    // split items; tests of the by-lines rule pass their own config.
    explicit Reader(const std::string& contents, SimMachine::Config config = {})
        : machine(config), host(machine), storage(256 * 1024), strings(storage), channels(machine),
          input(machine, host, strings, channels) {
        machine.files.add_file("C:\\FILELIST", contents);
    }
    // The result is handed back unchecked so that a test can assert on it. Some tests need it to
    // fail, as when channel 1 is already open.
    Completion open() { return input.open_input("FILELIST", 1); }

    /// Reads items until the end test is true; gives them, then "!n" for a condition n.
    std::vector<std::string> all_items() {
        // The end test comes before each read, so a list with nothing left gives no items, where a
        // bare read would give "!62". A failure of either call ends the loop and becomes the last
        // element, which lets one vector comparison check both the items and how reading stopped.
        std::vector<std::string> items;
        // The guard bounds a reader that never reports its end: after 1000 items the loop gives up
        // and the comparison in the test fails, instead of the run hanging. Lists read through
        // here must therefore stay under 1000 items.
        for (int guard = 0; guard < 1000; ++guard) {
            Result<std::int16_t> end = input.at_end(1);
            if (!end) return items.push_back("!" + std::to_string(end.failure().condition)), items;
            if (end.value() != 0) return items;
            items.push_back(next());
            // An empty item is fine here, since index 0 of an empty std::string is its terminating
            // zero. An item whose own text began with '!' would be taken for a condition, so no
            // list in these tests holds one.
            if (items.back()[0] == '!') return items;
        }
        return items;
    }
    // Folds both outcomes into one string: the item's bytes, or "!" and the condition's number,
    // such as "!62". Callers can then compare a read against plain text whether it succeeded or
    // not.
    std::string next() {
        Result<String> item = input.read_item(1);
        if (!item) return "!" + std::to_string(item.failure().condition);
        auto bytes = strings.bytes(item.value());
        // The copy has to be made before the release below, because the bytes lie in the string
        // space and not in this function. Building it from iterators keeps zero bytes.
        std::string text(bytes.begin(), bytes.end());
        // Without this each item read would stay behind as a temporary, and the length test, which
        // expects a count of 0 after its reads, would fail.
        strings.release(item.value());
        return text;
    }

    // Members are constructed in the order they are declared here, and each of the later ones is
    // built from members above it: strings from storage, channels from machine, input from four of
    // them. Reordering them would hand a constructor an object that does not exist yet. The 256 KB
    // of storage exceed the longest item used, 40,000 bytes, so the length limit is met before the
    // space runs out.
    SimMachine machine;
    Host host;
    std::vector<std::uint8_t> storage;
    StringSpace strings;
    Channels channels;
    ListInput input;
};

/// A text as UTF-16LE bytes with its byte-order mark; each char16_t is one code unit.
std::string utf16le(std::u16string_view text) {
    // The mark FF FE comes first, then each unit goes out low byte first: U+65E5 becomes E5 65.
    // U+1F600 is already two units in a u"" literal, D83D DE00, and becomes 3D D8 00 DE. Lone
    // surrogates pass through unchanged, which the rows with broken text rely on.
    std::string bytes = "\xff\xfe";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// These rows run under the DOS rules. Some literals are cut in two after \x1a because a hex escape
// would swallow the C and D that follow it. The refill row puts a CR on the last byte of three
// 512-byte refills: 3 + 508 bytes place the first at offset 511, the second is at 1023 and the
// third at 1535, each with its LF opening the next refill.
TEST(ReadItem, ItemsOfAFile) {
    struct Row {
        const char* name;
        std::string contents;
        std::vector<std::string> items; // prefix and entries; "!n": a condition
    } rows[] = {
        {"lines with CR LF", "C:\\OLD\\\r\nA.TXT\r\n*.BAK\r\n", {"C:\\OLD\\", "A.TXT", "*.BAK"}},
        {"no line end after the last", "P\r\nA.TXT", {"P", "A.TXT"}},
        {"CR LF then 1Ah", "P\r\nA\r\n\x1a", {"P", "A"}},
        {"1Ah right after the last entry", "P\r\nA\x1a", {"P", "A"}},
        {"1Ah in the middle of a line",
         "P\r\nAB\x1a"
         "CD\r\nE\r\n",
         {"P", "AB"}},
        {"empty file", "", {"!62"}},
        {"1Ah first", "\x1aP\r\n", {"!62"}},
        {"empty line between entries", "P\r\nA\r\n\r\nB\r\n", {"P", "A", "", "B"}},
        {"line of spaces", "P\r\n   \r\nB\r\n", {"P", "", "B"}},
        {"CR LF CR LF at the end", "P\r\nA\r\n\r\n", {"P", "A", ""}},
        {"last line of spaces without line end", "P\r\nA\r\n   ", {"P", "A", "!62"}},
        {"last line a single tab", "P\r\n\t", {"P", ""}},
        {"comma splits a line", "P\r\nA.TXT,B.TXT\r\n", {"P", "A.TXT", "B.TXT"}},
        {"comma last on a line", "P\r\nA.TXT,\r\n", {"P", "A.TXT", ""}},
        {"comma in the prefix line", "C:\\X\\,A.TXT\r\nB\r\n", {"C:\\X\\", "A.TXT", "B"}},
        {"LF line ends run together", "P\nA\nB,C\n", {"PAB", "C"}},
        {"LF then CR is no line end", "P\n\rA\r\nB", {"PA", "B"}},
        {"spaces and tabs trimmed, trailing tab kept",
         "P\r\n   NAME.TXT   \r\n\tX\t\r\n",
         {"P", "NAME.TXT", "X\t"}},
        {"quoted item keeps blank and comma", "P\r\n\"A B,C\"\r\nD\r\n", {"P", "A B,C", "D"}},
        {"quote spans a line end", "P\r\n\"A\r\nB\"\r\nC", {"P", "A\r\nB", "C"}},
        {"closing quote then comma", "P\r\n\"A\" ,B\r\n", {"P", "A", "B"}},
        {"closing quote then other text", "P\r\n\"A\"B\r\n", {"P", "A", "B"}},
        {"unclosed quote runs to the end", "P\r\n\"A,B", {"P", "A,B"}},
        {"tabs then a quote in an unquoted item", "P\r\n\t\"A\"B\r\n", {"P", "A"}},
        {"NUL dropped", std::string("P\r\nA\0B\r\n\"C\0D\"", 13), {"P", "AB", "CD"}},
        {"lone CR is a line end", "P\rA\rB", {"P", "A", "B"}},
        {"bytes from 80h up are ordinary", "P\r\n\x82\xff\r\n", {"P", "\x82\xff"}},
        {"CR LF split by a refill, then an empty line, a comma, the end",
         "P\r\n" + std::string(508, 'x') + "\r" + "\n\r\n" + std::string(508, 'y') + "\r" + "\n," +
             std::string(509, 'z') + "\r" + "\n",
         {"P", std::string(508, 'x'), "", std::string(508, 'y'), "", std::string(509, 'z')}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reader reader(row.contents);
        ASSERT_TRUE(reader.open());
        // The first item is read without an end test. On an empty file the end test is already
        // true, and all_items would give an empty vector instead of the 62 that the row expects. A
        // failed first read also skips the loop below.
        std::vector<std::string> items{reader.next()};
        if (items[0][0] != '!')
            for (const std::string& item : reader.all_items()) items.push_back(item);
        EXPECT_EQ(items, row.items);
        // A row may end in 62 even though the end test before that read said there was more, as
        // with a last line of spaces that has no line end. The end test can't see that the spaces
        // hold no item; the read finds out.
        if (row.items.back()[0] == '!') {
            Result<std::int16_t> end = reader.input.at_end(1);
            ASSERT_TRUE(end);
            EXPECT_EQ(end.value(), -1); // after 62 the channel is at its end
        }
    }
}

/// What the whole run makes of a list read by lines, as on a host, in C:\WORK among the
/// files of list_lines_folder; DOS-reader rows have by_lines false.
struct ListLinesRow {
    // The rows fill these fields by position, so their order matters. A row that ends in "false,
    // false" sets refused and by_lines, and needs deleted spelled out before them.
    const char* name;
    std::string list;
    Names report;         // the report's lines, CR LF aside
    Names diagnostics;    // standard error's lines
    Names deleted = {};   // of list_lines_folder; the rest is left
    bool refused = false; // the first line names no folder: the error report of 64, 255
    bool by_lines = true;
};

// The names are chosen so that a misread line does visible damage. "b,c.txt" is one file by lines
// but the two files b and c.txt to the DOS reader; "bc.txt" would be deleted if a NUL or CR
// between b and c.txt were dropped; " d " can be named only if its blanks survive, which takes
// quotes.
const Names list_lines_folder = {"b", "c.txt", "b,c.txt", "bc.txt", " d "};

// Runs the program from start to end on one list and checks four results: the exit code, the
// report, the diagnostics and the files that are left. The last one catches a wrong deletion even
// if the report looks right.
void run_list_lines_row(const ListLinesRow& row) {
    SCOPED_TRACE(row.name);
    SimMachine::Config config = test::redirected();
    // The settings below stay the same for the DOS-reader rows, apart from the reading rule. Those
    // rows' lists begin with CR LF and not with a mark, so the two mark settings don't come into
    // play there.
    config.diagnostics = true;
    config.long_names = true;
    config.list_read_by_lines = row.by_lines;
    config.byte_order_mark_skipped = true;
    config.utf16_lists = true;
    SimMachine machine(config);
    machine.files.add_directory("C:\\WORK");
    // An empty first line means the current folder, so this is what makes bare entries such as "b"
    // name the files created below.
    machine.files.set_current_directory('C', "WORK");
    for (const std::string& name : list_lines_folder) machine.files.add_file("C:\\WORK\\" + name);
    machine.files.add_file("C:\\WORK\\FILELIST", row.list);

    // Bad names, missing files and an overlong line are reported and passed over, and the program
    // still ends with 0. In these rows only a refused first line gives 255.
    EXPECT_EQ(test::run_whole_program(machine), row.refused ? 255 : 0);
    // A named copy is needed: std::smatch keeps iterators into the string it searched, so that
    // string must outlive the use of the match.
    std::string report = machine.output;
    if (row.refused) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(report, match, test::error_report_at_end)) << report;
        EXPECT_EQ(match[1].str(), "Bad file name");
        // Cuts the error report off, leaving what was printed before it for the comparison below.
        // The refused rows list no report lines, so this must come out empty: no entry was handled
        // before the refusal. The match is not valid after this assignment.
        report = report.substr(0, match.position(0));
    }
    std::string expected;
    for (const std::string& line : row.report) expected += line + "\r\n";
    EXPECT_EQ(report, expected);
    EXPECT_EQ(machine.diagnostics, row.diagnostics);
    // The list file itself has to survive the run, so it starts the set of expected names. The
    // others are added unless the row says they are deleted.
    Names left = {"FILELIST"};
    for (const std::string& name : list_lines_folder)
        if (std::find(row.deleted.begin(), row.deleted.end(), name) == row.deleted.end())
            left.push_back(name);
    Names found = machine.files.names_in("C:\\WORK");
    // Both sides are sorted so that the order in which the folder gives its names doesn't matter.
    // Comparing whole sets also shows a file that was created by mistake.
    std::sort(left.begin(), left.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, left);
}

// The tail shared by the three refusal messages. It starts with the quote that closes the shown
// line, so each row supplies the text up to and including that line, as in "the first line, 'b".
const std::string first_line_refused_end =
    "', is the folder of the entries: end it with '/' (or '\\'), or leave it empty for this "
    "folder";
// Ten bytes over the limit of 32,766. If the reader stopped at the limit and took the remainder as
// a new entry, a name made of a few b's would turn up in the report, which the rows compare in
// full.
const std::string long_line(32776, 'b');

// The first line of each list names the folder and the entries follow, which is why many lists
// open with a bare line end. In the refill row 1 + 509 bytes put the b at offset 510, its CR at
// 511 as the last byte of the first refill, and the LF at 512. Control bytes appear in diagnostics
// as \x and two hex digits, so the expected strings hold a doubled backslash.
TEST(ListLines, WhatEachLineDoes) {
    const ListLinesRow rows[] = {
        {"LF and CR LF end lines",
         "\nb\r\nc.txt\n",
         {"Deleted:  b", "Deleted:  c.txt", " 2  files deleted."},
         {},
         {"b", "c.txt"}},
        {"a CR LF split by a refill is one line end",
         "\n" + std::string(509, ' ') + "b\r\nc.txt",
         {"Deleted:  b", "Deleted:  c.txt", " 2  files deleted."},
         {},
         {"b", "c.txt"}},
        {"a 1Ah first on a line ends the data",
         "\nb\n\x1a"
         "c.txt\n",
         {"Deleted:  b", " 1  files deleted."},
         {},
         {"b"}},
        {"a 1Ah after other bytes: a bad name, the line kept whole",
         "\nb\x1a"
         "c.txt\n",
         {" 0  files deleted."},
         {"tidyrun: b\\x1Ac.txt: Bad file name"}},
        {"a CR inside a line: a bad name, never cut there",
         "\nb\rc.txt\nb\r",
         {" 0  files deleted."},
         {"tidyrun: b\\x0Dc.txt: Bad file name", "tidyrun: b\\x0D: Bad file name"}},
        {"a NUL: a bad name, never dropped or joined",
         std::string("\nb\0c.txt\nb\0\n", 12),
         {" 0  files deleted."},
         {"tidyrun: b\\x00c.txt: Bad file name", "tidyrun: b\\x00: Bad file name"}},
        {"another control byte, a tab inside a line among them: a bad name",
         "\nb\x01\nb\tc.txt\n",
         {" 0  files deleted."},
         {"tidyrun: b\\x01: Bad file name", "tidyrun: b\\x09c.txt: Bad file name"}},
        {"blanks and tabs trimmed at both ends, and nothing more",
         "\n \t b\t \r\n",
         {"Deleted:  b", " 1  files deleted."},
         {},
         {"b"}},
        {"commas are part of the name",
         "\nb,c.txt\n",
         {"Deleted:  b,c.txt", " 1  files deleted."},
         {},
         {"b,c.txt"}},
        {"a quoted line is the text between its quotes, blanks kept",
         "\n  \" d \"\t\n",
         {"Deleted:   d ", " 1  files deleted."},
         {},
         {" d "}},
        {"any other quote is part of the name, which holds none",
         "\n\"b\nb\"\n\"\n",
         {" 0  files deleted."},
         {"tidyrun: \"b: Bad file name", "tidyrun: b\": Bad file name",
          "tidyrun: \": Bad file name"}},
        {"two quotes alone: an entry with the empty name, which names no file",
         "\n\"\"\n",
         {"File not found:  ", " 0  files deleted."},
         {}},
        {"empty and blank lines are no entries",
         "\n\nb\n  \t\n\r\n\nc.txt\n  ",
         {"Deleted:  b", "Deleted:  c.txt", " 2  files deleted."},
         {},
         {"b", "c.txt"}},
        {"a UTF-8 byte-order mark before an empty first line",
         "\xef\xbb\xbf\nb\n",
         {"Deleted:  b", " 1  files deleted."},
         {},
         {"b"}},
        {"UTF-16LE: a unit that is no character makes its line a bad name",
         utf16le(u"\r\nb\xd800\r\nc.txt\r\n"),
         {"Deleted:  c.txt", " 1  files deleted."},
         {"tidyrun: b\\x00: Bad file name"},
         {"c.txt"}},
        {"a line over 32,766 bytes: 5, and no part of it an entry",
         "\n" + long_line + "\nc.txt\n",
         {"Deleted:  c.txt", " 1  files deleted."},
         {"tidyrun: FILELIST: Illegal function call"},
         {"c.txt"}},
        {"the first line ends in a separator",
         "C:\\WORK\\\nb\nnone\n",
         {"Deleted:  b", "File not found:  none", " 1  files deleted."},
         {"tidyrun: none: not found as C:\\WORK\\none"},
         {"b"}},
        {"the first line is a drive and its colon",
         "c:\nb\n",
         {"Deleted:  b", " 1  files deleted."},
         {},
         {"b"}},
        {"the first line ends in a slash",
         "./\nb\n",
         {"Deleted:  b", " 1  files deleted."},
         {},
         {"b"}},
        {"a names-only list: its first name is no folder",
         "b\nc.txt\n",
         {},
         {"tidyrun: FILELIST: the first line, 'b" + first_line_refused_end},
         {},
         true},
        {"a DOS-era partial name as the first line",
         "C:\\LOGS\\OLD\nb\n",
         {},
         {"tidyrun: FILELIST: the first line, 'C:\\LOGS\\OLD" + first_line_refused_end},
         {},
         true},
        {"a refused first line shows its control bytes",
         "b\x01\nb\n",
         {},
         {"tidyrun: FILELIST: the first line, 'b\\x01" + first_line_refused_end},
         {},
         true},
        {"DOS reader: commas end items",
         "\r\nb,c.txt\r\n",
         {"Deleted:  b", "Deleted:  c.txt", " 2  files deleted."},
         {},
         {"b", "c.txt"},
         false,
         false},
        {"DOS reader: an item over 32,766 bytes is read to its line end",
         "\r\n" + long_line + "\r\nc.txt\r\n",
         {"Deleted:  c.txt", " 1  files deleted."},
         {"tidyrun: FILELIST: Illegal function call"},
         {"c.txt"},
         false,
         false},
        {"DOS reader: an item over 32,766 bytes is read to its comma",
         "\r\n" + long_line + ",c.txt\r\n",
         {"Deleted:  c.txt", " 1  files deleted."},
         {"tidyrun: FILELIST: Illegal function call"},
         {"c.txt"},
         false,
         false},
        {"DOS reader: a quoted item is read to its closing quote and what ends it",
         "\r\n\"" + long_line + "\"  ,c.txt\r\n",
         {"Deleted:  c.txt", " 1  files deleted."},
         {"tidyrun: FILELIST: Illegal function call"},
         {"c.txt"},
         false,
         false},
    };
    for (const ListLinesRow& row : rows) run_list_lines_row(row);
}

// In the row read as bytes on DOS, the zero bytes of UTF-16 are dropped but still stand between CR
// and LF, so the two don't form one line end and an empty item follows P. The last two rows place
// a mark at offset 512: 3 + 507 + 2 bytes before it in one, and 3 + 505 + 2 plus "ab" in the
// other.
TEST(ReadItem, ByteOrderMarks) {
    struct Row {
        const char* name;
        std::string contents;
        bool skipped;
        bool utf16;
        std::vector<std::string> items;
        // Needed just for the two rows on the second refill, whose text is not UTF-16. Rows with
        // utf16 set read by lines in any case.
        bool by_lines = false;
    } rows[] = {
        {"UTF-8 mark skipped", "\xef\xbb\xbfP\r\nA\r\n", true, false, {"P", "A"}},
        {"UTF-8 mark kept on DOS", "\xef\xbb\xbfP\r\nA\r\n", false, false, {"\xef\xbb\xbfP", "A"}},
        {"a list of just the mark", "\xef\xbb\xbf", true, false, {}},
        {"the mark not at the start is text",
         "P\r\n\xef\xbb\xbf"
         "A\r\n",
         true,
         false,
         {"P", "\xef\xbb\xbf"
               "A"}},
        {"half a mark is text", "\xef\xbbP\r\n", true, false, {"\xef\xbbP"}},
        {"UTF-16LE read as UTF-8, a non-ASCII name included",
         utf16le(u"P\r\ncaf\u00e9.txt\r\n\u65e5\U0001F600\r\n"),
         false,
         true,
         {"P", "caf\xc3\xa9.txt", "\xe6\x97\xa5\xf0\x9f\x98\x80"}},
        {"UTF-16LE as bytes on DOS", utf16le(u"P\r\n"), false, false, {"\xff\xfeP", ""}},
        {"UTF-16LE: a lone surrogate and an odd last byte are zero bytes its lines keep",
         utf16le(u"P\r\n\xd800"
                 u"A\r\n\xdc00\r\n") +
             "B",
         false,
         true,
         {"P", std::string("\0A", 2), std::string(1, '\0'), std::string(1, '\0')}},
        {"UTF-16LE across a refill of the list",
         // The UTF-8 of the third e-acute is split by the core's 512-byte refill.
         utf16le(u"P\r\n" + std::u16string(504, u'x') + u"\u00e9\u00e9\u00e9\u00e9\r\nA"),
         false,
         true,
         {"P", std::string(504, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "A"}},
        // Only a file's first bytes can be a mark: one that the second refill begins
        // with is a line's text, at the line's start or inside it.
        {"by lines, a mark at the start of the second refill is text",
         "P\r\n" + std::string(507, 'x') + "\r\n\xef\xbb\xbf" + "A\r\n",
         true,
         false,
         {"P", std::string(507, 'x'),
          "\xef\xbb\xbf"
          "A"},
         true},
        {"by lines, a mark inside a line where the second refill begins is text",
         "P\r\n" + std::string(505, 'x') + "\r\nab\xef\xbb\xbf" + "cd\r\n",
         true,
         false,
         {"P", std::string(505, 'x'),
          "ab\xef\xbb\xbf"
          "cd"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config;
        config.byte_order_mark_skipped = row.skipped;
        config.utf16_lists = row.utf16;
        // A machine that transcodes reads by lines.
        config.list_read_by_lines = row.utf16 || row.by_lines;
        Reader reader(row.contents, config);
        ASSERT_TRUE(reader.open());
        // Here the first item goes through the end test too, unlike in ItemsOfAFile, because a
        // list of just the mark must count as having nothing in it: no items and no 62.
        EXPECT_EQ(reader.all_items(), row.items);
    }
}

TEST(ReadItem, LineEndsAcrossA512ByteRefill) {
    struct Row {
        const char* name;
        // The offset must be at least 3, as the "P\r\n" before the filler takes that many bytes
        // and the filler's length is the offset less 3. For 511 that gives 508 x's, with the CR
        // ending the first refill and the LF starting the second.
        std::size_t cr_at; // offset of the CR (the LF follows)
    } rows[] = {{"CR last byte of a refill", 511},
                {"CR LF both in the second refill", 512},
                {"CR LF at the end of the first", 510}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string first = "P\r\n" + std::string(row.cr_at - 3, 'x');
        Reader reader(first + "\r\nNEXT\r\n");
        ASSERT_TRUE(reader.open());
        EXPECT_EQ(reader.all_items(),
                  (std::vector<std::string>{"P", std::string(row.cr_at - 3, 'x'), "NEXT"}));
        // The files are 518 to 520 bytes long, so a 512-byte read, a short one and an empty one
        // account for the three calls. A fourth would mean that the end was asked for again.
        EXPECT_EQ(reader.machine.calls(sim::Service::read_file),
                  3u); // two refills and the empty one
    }
    // An LF after a CR that ended an item in one refill, with spaces before the next name.
    Reader reader("P\r\n" + std::string(508, 'y') + "\r" + "\n  Z");
    ASSERT_TRUE(reader.open());
    // The LF belongs to the CR before the refill, so it must not give an empty item of its own
    // between the y's and Z.
    EXPECT_EQ(reader.all_items(), (std::vector<std::string>{"P", std::string(508, 'y'), "Z"}));
}

// Two readers walk the same random text in step, one from a file and one from the device AUX. The
// generator has a fixed seed, so a failing round comes back on the next run.
TEST(ReadItem, AFileGivesTheItemsADeviceGivesAByteAtATime) {
    // Items that lie whole in a file's buffer are taken from it in one go; a device's are
    // taken a byte at a time. Without a 1Ah, which only a file ends at, both must give the
    // same items and count the same bytes, across refills and under either line-end rule.
    std::mt19937 random(8);
    const std::string alphabet = "ab  \t\r\r\n\n,\"\0.";
    for (int round = 0; round < 300; ++round) {
        std::string contents;
        // Sizes from 0 to 1200 cover the empty list as well as texts that need a third 512-byte
        // refill, which starts at offset 1024.
        std::size_t size = std::uniform_int_distribution<std::size_t>(0, 1200)(random);
        for (std::size_t i = 0; i < size; ++i)
            contents += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() -
                                                                                   1)(random)];
        for (bool host : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "round " << round << (host ? ", host rule" : ", DOS rule"));
            SimMachine::Config config;
            config.list_read_by_lines = host;
            Reader file(contents, config);
            Reader device("", config);
            // The device reader's own FILELIST is empty and never opened; its text comes from
            // here.
            device.machine.files.device_input["AUX"] = contents;
            ASSERT_TRUE(file.open());
            ASSERT_TRUE(device.input.open_input("AUX", 1));
            // The loop has no bound of its own and ends when both end tests turn true. The asserts
            // inside leave the whole test at the first difference, since after one the two readers
            // would be out of step and later differences would mean nothing.
            for (int item = 0;; ++item) {
                SCOPED_TRACE(item);
                Result<std::int16_t> file_end = file.input.at_end(1);
                Result<std::int16_t> device_end = device.input.at_end(1);
                ASSERT_TRUE(file_end && device_end);
                ASSERT_EQ(file_end.value(), device_end.value());
                if (file_end.value() != 0) break;
                // next() turns conditions into text as well, so this also requires both readers to
                // fail at the same item with the same number.
                ASSERT_EQ(file.next(), device.next());
                // Compared after each item and not just at the end, so that a miscount shows at
                // the item that caused it.
                ASSERT_EQ(file.input.bytes_delivered(), device.input.bytes_delivered());
            }
        }
    }
}

// An item of 32,766 bytes is accepted and one of 32,767 gives condition 5, under both reading
// rules. The refusal costs that item alone: the reader still consumes it to its end.
TEST(ReadItem, LengthLimit) {
    for (bool by_lines : {false, true}) {
        for (auto [length, expected] :
             {std::pair<std::size_t, std::string>{32766, "ok"}, {32767, "!5"}, {40000, "!5"}}) {
            SCOPED_TRACE(testing::Message() << length << (by_lines ? ", by lines" : ""));
            SimMachine::Config config;
            config.list_read_by_lines = by_lines;
            Reader reader("P\r\n" + std::string(length, 'n') + "\r\nAFTER\r\n", config);
            ASSERT_TRUE(reader.open());
            EXPECT_EQ(reader.next(), "P");
            std::string item = reader.next();
            // A correct long item is reduced to "ok", so that a failure prints a short word and
            // not tens of thousands of n's. Anything else is compared as it is, including "!5".
            EXPECT_EQ(item == std::string(length, 'n') ? "ok" : item, expected);
            // The rest of a long item is read to its end: the next read gives the next line.
            EXPECT_EQ(reader.next(), "AFTER");
            // Checked after refused items as well as accepted ones: a refusal must not leave a
            // partly built string behind.
            EXPECT_EQ(reader.strings.temporary_count(), 0);
        }
    }
    // A quoted item counts its opening quote, and is read to its closing quote.
    Reader quoted("P\r\n\"" + std::string(32766, 'q') + "\",\"A,B\"\r\n");
    ASSERT_TRUE(quoted.open());
    quoted.next();
    // The 32,766 q's alone would fit, but with the opening quote the count is 32,767, one too
    // many. The comma inside the next item's quotes shows that reading resumed at the right place
    // and in the right state.
    EXPECT_EQ(quoted.next(), "!5");
    EXPECT_EQ(quoted.next(), "A,B");
}

// Built by hand instead of with Reader, whose storage is too large for this. The item of just over
// 3000 bytes is well below the length limit but cannot fit in 2000 bytes of string space, so the
// space is what fails.
TEST(ReadItem, OutOfStringSpace) {
    SimMachine machine;
    machine.files.add_file("C:\\FILELIST",
                           "P\r\n" + std::string(3000, 'n') + "\\..\\*.DAT\r\nAFTER\r\n");
    // The storage has to be declared before the string space that is built on it, so that it is
    // also destroyed after it.
    std::vector<std::uint8_t> storage(2000);
    StringSpace strings(storage);
    Channels channels(machine);
    Host host(machine);
    ListInput input(machine, host, strings, channels);
    ASSERT_TRUE(input.open_input("FILELIST", 1));
    ASSERT_TRUE(input.read_item(1));
    // Gives back the first item, which was read without being kept. The count of 0 below then
    // speaks for the failed read alone.
    strings.release_temporaries();
    Result<String> item = input.read_item(1);
    ASSERT_FALSE(item);
    EXPECT_EQ(item.failure().condition, condition::out_of_string_space);
    EXPECT_EQ(strings.temporary_count(), 0);
    // The rest of the item is read to its end: no part of it becomes the next item.
    item = input.read_item(1);
    ASSERT_TRUE(item);
    auto bytes = strings.bytes(item.value());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "AFTER");
}

// The end test may have to fetch bytes to find its answer, but it must not consume them: three
// tests in a row leave A to be read. The count of reads shows that they work from the buffer.
TEST(AtEnd, LooksAheadWithoutReadingTwice) {
    Reader reader("P\r\nA\r\n");
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(reader.next(), "P");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.input.at_end(1).value(), 0);
    EXPECT_EQ(reader.next(), "A");
    // The whole 6-byte file came in with the first read, so neither the three end tests nor the
    // second item needed another.
    EXPECT_EQ(reader.machine.calls(sim::Service::read_file), 1u);
    // With the buffer used up, this test makes the second read, which finds nothing. The result is
    // remembered, so the repeated test gives -1 without a third read.
    EXPECT_EQ(reader.input.at_end(1).value(), -1);
    EXPECT_EQ(reader.input.at_end(1).value(), -1);
    EXPECT_EQ(reader.machine.calls(sim::Service::read_file), 2u); // the end is found once
    EXPECT_EQ(reader.next(), "!62");
}

// Before the open and after the close, reading gives 52, and so does the end test before the open.
// Closing is allowed in any state.
TEST(Channel, NotOpenAlreadyOpenAndClose) {
    Reader reader("P\r\n");
    EXPECT_EQ(reader.input.at_end(1).failure().condition, condition::bad_file_name_or_number);
    EXPECT_EQ(reader.next(), "!52");
    EXPECT_TRUE(reader.input.close_channel(1)); // closing a closed channel does nothing
    ASSERT_TRUE(reader.open());
    // The refused second open must leave the first one intact: the channel still closes normally
    // afterwards, and no handle is left over.
    EXPECT_EQ(reader.open().failure().condition, condition::file_already_open);
    EXPECT_TRUE(reader.input.close_channel(1));
    EXPECT_EQ(reader.machine.files.open_handles(), 0u);
    EXPECT_EQ(reader.next(), "!52");
}

// Error 5 is the one that needs a closer look: extended error 20h or 21h turns it into permission
// denied, and anything else stays a path/file access error. DOS 2 has no extended error to ask
// for, so its row carries 20h and still expects the access error.
TEST(OpenInput, DosRefusals) {
    struct Row {
        const char* name;
        DosVersion version;
        Status failure;
        std::uint16_t extended_error;
        std::uint8_t condition;
    } rows[] = {
        {"file not found", {6, 22}, sim::dos_failure(2), 0, condition::file_not_found},
        {"path not found", {6, 22}, sim::dos_failure(3), 0, condition::path_not_found},
        {"no handle left", {6, 22}, sim::dos_failure(4), 0, condition::too_many_files},
        {"access denied", {6, 22}, sim::dos_failure(5), 5, condition::path_file_access_error},
        {"sharing violation", {3, 30}, sim::dos_failure(5), 0x20, condition::permission_denied},
        {"lock violation", {6, 22}, sim::dos_failure(5), 0x21, condition::permission_denied},
        {"DOS 2 asks no extended error",
         {2, 10},
         sim::dos_failure(5),
         0x20,
         condition::path_file_access_error},
        {"any other error", {6, 22}, sim::dos_failure(12), 0, condition::file_not_found},
        {"critical error", {6, 22}, sim::critical(0x02), 0, condition::disk_not_ready},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config;
        config.version = row.version;
        Reader reader("P\r\n", config);
        reader.machine.fail(sim::Service::open_file, 1, row.failure, 1, row.extended_error);
        Completion opened = reader.open();
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.failure().condition, row.condition);
        // A failed open must not leave the channel marked as in use, or a later open on it would
        // be refused as already open.
        EXPECT_FALSE(reader.channels.any_open());
    }
}

// There is a FILELIST in the root holding P and one in WORK holding W, so reading W proves that
// the name was resolved against the current folder. Both the folder and the name are given in
// lower case, and the stored specification is upper case.
TEST(OpenInput, NormalisesTheNameAndKeepsIt) {
    Reader reader("P\r\n");
    reader.machine.files.add_directory("C:\\WORK");
    reader.machine.files.add_file("C:\\WORK\\FILELIST", "W\r\n");
    reader.machine.files.set_current_directory('C', "work");
    ASSERT_TRUE(reader.input.open_input("filelist", 1));
    EXPECT_STREQ(reader.channels.find(1)->specification, "C:\\WORK\\FILELIST");
    EXPECT_EQ(reader.next(), "W");
    // Uses channel 2 because channel 1 is still open, so the failure comes from the comma in the
    // name and not from a channel already in use.
    Completion bad = reader.input.open_input("A,B", 2);
    EXPECT_EQ(bad.failure().condition, condition::bad_file_name);
}

// A device is read with a buffer of one byte, so the reader never asks for more than the next byte
// of input. The text runs on past the 1Ah, which would end a disk file.
TEST(OpenInput, CharacterDeviceIsReadRawAByteAtATime) {
    Reader reader("");
    reader.machine.files.device_input["AUX"] = "P\r\nA\x1a"
                                               "B\r\n";
    ASSERT_TRUE(reader.input.open_input("AUX", 1));
    const Channel* channel = reader.channels.find(1);
    // find gives a null pointer for a channel that isn't open, so this has to stop the test before
    // the fields are read.
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->device);
    EXPECT_EQ(channel->buffer_size, 1);
    EXPECT_EQ(reader.machine.files.device_information_set.begin()->second, 0x00E0); // raw, DH clear
    // 1Ah is an ordinary byte on a device.
    EXPECT_EQ(reader.next(), "P");
    EXPECT_EQ(reader.all_items(), (std::vector<std::string>{"A\x1a"
                                                            "B"}));
}

// Each of the two set-up steps is made to fail in turn. The channel table and the machine's
// handles are checked separately, since clearing one would not show a leak in the other.
TEST(OpenInput, DeviceThatCannotBeSetUpIs57AndLeavesNothingOpen) {
    for (sim::Service service :
         {sim::Service::device_information, sim::Service::set_device_information}) {
        Reader reader("");
        reader.machine.fail(service, 1, sim::dos_failure(1));
        Completion opened = reader.input.open_input("CON", 1);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.failure().condition, condition::device_io_error);
        EXPECT_FALSE(reader.channels.any_open());
        EXPECT_EQ(reader.machine.files.open_handles(), 0u);
    }
}

// Each row's failure is applied first to a read and then to a close, and both must give the same
// condition. On a device, the lock violation that means permission denied for a disk file is just
// a device I/O error. A critical error gives its own condition: not ready for code 2, a device I/O
// error for 0Bh.
TEST(ReadAndClose, FailuresByKindOfFile) {
    struct Row {
        const char* name;
        const char* file;
        DosVersion version;
        Status failure;
        std::uint16_t extended_error;
        std::uint8_t condition;
    } rows[] = {
        {"disk read, lock violation",
         "FILELIST",
         {6, 22},
         sim::dos_failure(5),
         0x21,
         condition::permission_denied},
        {"disk read, other error",
         "FILELIST",
         {6, 22},
         sim::dos_failure(5),
         5,
         condition::path_file_access_error},
        {"disk read on DOS 2",
         "FILELIST",
         {2, 10},
         sim::dos_failure(5),
         0x21,
         condition::path_file_access_error},
        {"device read", "AUX", {6, 22}, sim::dos_failure(5), 0x21, condition::device_io_error},
        {"critical read", "FILELIST", {6, 22}, sim::critical(0x0B), 0, condition::device_io_error},
        {"critical read, not ready",
         "FILELIST",
         {6, 22},
         sim::critical(0x02),
         0,
         condition::disk_not_ready},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config;
        config.version = row.version;
        Reader reader("P\r\nA\r\n", config);
        // Set for all rows, but only the device row opens AUX. Its text equals the file's, so the
        // reads below expect the same first item whichever is opened.
        reader.machine.files.device_input["AUX"] = "P\r\nA\r\n";
        ASSERT_TRUE(reader.input.open_input(std::string_view(row.file), 1));
        reader.machine.fail(sim::Service::read_file, 1, row.failure, 1, row.extended_error);
        // The condition is a byte, which std::to_string takes as an int, so the result is its
        // decimal number and not a character.
        EXPECT_EQ(reader.next(), "!" + std::to_string(row.condition));
        // The failed refill is tried again by the next call, and reading goes on.
        EXPECT_EQ(reader.next(), "P");

        reader.machine.fail(sim::Service::close_file, 1, row.failure, 1, row.extended_error);
        Completion closed = reader.input.close_channel(1);
        ASSERT_FALSE(closed);
        EXPECT_EQ(closed.failure().condition, row.condition);
        // If a failed close left the channel open, the program could neither use it again nor get
        // rid of it, so the entry goes even though the caller is told of the failure.
        EXPECT_FALSE(reader.channels.any_open()); // closed all the same
    }
}

} // namespace
} // namespace tidyrun
