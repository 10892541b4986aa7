// The whole deletion run on the simulated PC, report redirected: the report's bytes, the
// exit code and the files left, for ordinary lists and for failures DOS gives on demand.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/unit/error_report.hpp"
#include "tests/unit/sim_run.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;
using Names = std::vector<std::string>;

// One item put on the simulated disk before the run. Attributes of 0 mean an ordinary file, so a
// row can give the path alone. With the directory bit set, run_case makes a folder of the path and
// leaves contents unused.
struct File {
    std::string path;
    std::uint8_t attributes = 0;
    std::string contents = "";
};

// One failure to arrange, handed field by field to SimMachine::fail. With the defaults the call
// fails once and carries no extended error; rows that need a lasting failure give a count of 100.
// The extended error can change the outcome: an open failing with 5 is reported as Path/File
// access error, the same 5 with 0x20 as Permission denied.
struct Fault {
    sim::Service service;
    unsigned nth_call;
    Status failure;
    unsigned count = 1;
    std::uint16_t extended_error = 0;
};

// One run of the program: the disk before it, the failures during it and what must be there
// afterwards. The tables use three exit codes: 0 for a run that ends normally, 1 when no list file
// is found and 255 when an error report ends it. faults stands last with a default, so that rows
// without failures can leave it out.
struct Case {
    const char* name;
    std::vector<File> files; // C:\WORK is the current directory
    std::string list;        // FILELIST in C:\WORK; none when it starts with '!'
    std::string report;      // the exact bytes; an error report at the end is given as "<n>"
    int exit_code;
    // Compared in order with what names_in returns, hidden files and folders included. What is
    // left in C:\OLD is not compared; there only the report's lines show the outcome.
    Names left_in_work;
    std::vector<Fault> faults = {};
};

// Builds a new machine for each case, so that deleted files and armed failures of one row cannot
// reach the next. The output and the disk are read only after the run. A failed ASSERT_TRUE
// returns from this function alone, so the caller's loop still goes on to the next row.
void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    SimMachine machine(test::redirected());
    machine.files.add_directory("C:\\WORK");
    machine.files.add_directory("C:\\OLD");
    machine.files.set_current_directory('C', "WORK");
    // An empty text still makes a list file, of zero bytes; only a leading '!' leaves it out. The
    // list is added ahead of the row's own files, and the row where *.* stops at the list depends
    // on that: AFTER.TXT comes later in the search and must survive.
    if (c.list.empty() || c.list[0] != '!') machine.files.add_file("C:\\WORK\\FILELIST", c.list);
    for (const File& file : c.files) {
        // The bit is tested by itself, so other attributes may be set beside it, but add_directory
        // is not told of them.
        if (file.attributes & attribute::directory)
            machine.files.add_directory(file.path);
        else
            machine.files.add_file(file.path, file.contents, file.attributes);
    }
    // The failures have to be armed before the program starts, since several rows fail the very
    // first call of a service.
    for (const Fault& fault : c.faults)
        machine.fail(fault.service, fault.nth_call, fault.failure, fault.count,
                     fault.extended_error);

    EXPECT_EQ(test::run_whole_program(machine), c.exit_code);
    std::string report = machine.output;
    std::string expected = c.report;
    // A '<' splits the expected text: what stands before it is compared exactly further down, what
    // stands between the brackets is the text of the condition. The ordinary lines of a report in
    // the tables therefore cannot contain a '<'.
    if (auto marker = expected.find('<'); marker != std::string::npos) {
        // An error report ends the output: its text must be that of the condition given.
        std::smatch match;
        // Without a match there is no position to cut at, so the case has to stop here rather than
        // go on with an EXPECT.
        ASSERT_TRUE(std::regex_search(report, match, test::error_report_at_end)) << report;
        // For "<File not found>" the marker is at 0 and the '>' at 15, so 15 - 0 - 1 = 14
        // characters are taken from position 1: the text without its brackets.
        std::string condition_text = expected.substr(marker + 1, expected.find('>') - marker - 1);
        // The first two bytes of the match are skipped to reach the condition's text, and only as
        // many bytes as that text has are compared. The rest of the error report is held to the
        // regular expression alone.
        EXPECT_EQ(report.substr(match.position(0) + 2, condition_text.size()), condition_text);
        // Both sides lose the error report, so that the last comparison covers the lines before
        // it. Where "<Out of paper>" is all that is expected, both must then be empty, and a stray
        // line ahead of the error report fails the case.
        report = report.substr(0, match.position(0));
        expected = expected.substr(0, marker);
    }
    EXPECT_EQ(report, expected);
    EXPECT_EQ(machine.files.names_in("C:\\WORK"), c.left_in_work);
    EXPECT_EQ(machine.files.open_handles(), 0u) << "the list file is closed at the end";
}

// The summary when no entry was counted. It is a std::string so that the rows can join it to a
// literal with +. The word "files" does not change with the number: one deletion gives " 1  files
// deleted.".
const std::string summary_0 = " 0  files deleted.\r\n";

// The first line of a list is a prefix put before the entries on the lines that follow, and the
// report shows an entry as it was read, without the prefix. The join adds no separator: "C:\OLD"
// and "A.TXT" make C:\OLDA.TXT, which is not found. The summary counts entries, not files, so
// A.TXT and *.BAK give 2 although two .BAK files match.
TEST(DeletionRun, OrdinaryLists) {
    // A pattern that fails part way is reported as failed and not counted, even if it deleted
    // something: A?.TXT removes A1.TXT, stops at the read-only A2.TXT and never reaches A3.TXT. An
    // entry that meets the list file, has a bad character or names a missing drive leaves no line,
    // and the next entry still runs. In the long-entry row the label's 17 characters and the
    // entry's 71 would make 88 on one line, so the entry starts a new one.
    const Case cases[] = {
        {"typical run",
         {{"C:\\OLD\\A.TXT"}, {"C:\\OLD\\X.BAK"}, {"C:\\OLD\\Y.BAK"}, {"C:\\OLD\\KEEP.TXT"}},
         "C:\\OLD\\\r\nA.TXT\r\n*.BAK\r\n",
         "Deleted:  A.TXT\r\nDeleted:  *.BAK\r\n 2  files deleted.\r\n",
         0,
         {"FILELIST"}},
        {"no list file",
         {{"C:\\WORK\\A.TXT"}},
         "!",
         "ERROR - 'FILELIST' not found.\r\nRun GATHRON to create it.\r\n",
         1,
         {"A.TXT"}},
        {"list file with an extension is not it",
         {{"C:\\WORK\\FILELIST.TXT", 0, "\r\nA\r\n"}},
         "!",
         "ERROR - 'FILELIST' not found.\r\nRun GATHRON to create it.\r\n",
         1,
         {"FILELIST.TXT"}},
        {"empty list file", {}, "", summary_0, 0, {"FILELIST"}},
        {"prefix only", {}, "C:\\OLD\\\r\n", summary_0, 0, {"FILELIST"}},
        {"prefix without its backslash",
         {{"C:\\OLD\\A.TXT"}},
         "C:\\OLD\r\nA.TXT\r\n",
         "File not found:  A.TXT\r\n" + summary_0,
         0,
         {"FILELIST"}},
        {"entry that matches nothing",
         {},
         "\r\nNONE.TXT\r\n",
         "File not found:  NONE.TXT\r\n" + summary_0,
         0,
         {"FILELIST"}},
        {"read-only file",
         {{"C:\\WORK\\R.TXT", attribute::read_only}},
         "\r\nR.TXT\r\n",
         "Cannot delete file:  R.TXT\r\n" + summary_0,
         0,
         {"FILELIST", "R.TXT"}},
        {"pattern stopped by a read-only file",
         {{"C:\\WORK\\A1.TXT"}, {"C:\\WORK\\A2.TXT", attribute::read_only}, {"C:\\WORK\\A3.TXT"}},
         "\r\nA?.TXT\r\n",
         "Cannot delete file:  A?.TXT\r\n" + summary_0,
         0,
         {"FILELIST", "A2.TXT", "A3.TXT"}},
        {"entry naming the list file", {}, "\r\nFILELIST\r\n", summary_0, 0, {"FILELIST"}},
        {"*.* stops at the list file",
         {{"C:\\WORK\\AFTER.TXT"}},
         "C:\\WORK\\\r\n*.*\r\nNEXT\r\n",
         "File not found:  NEXT\r\n" + summary_0,
         0,
         {"FILELIST", "AFTER.TXT"}},
        {"bad character and missing drive are silent",
         {},
         "\r\nA+B\r\nQ:\\A.TXT\r\n",
         summary_0,
         0,
         {"FILELIST"}},
        {"empty line among the entries",
         {{"C:\\WORK\\A.TXT"}},
         "C:\\WORK\\\r\n\r\nA.TXT\r\n",
         "File not found:  \r\nDeleted:  A.TXT\r\n 1  files deleted.\r\n",
         0,
         {"FILELIST"}},
        {"comma-separated line",
         {{"C:\\WORK\\A.TXT"}, {"C:\\WORK\\B.TXT"}},
         "\r\nA.TXT,B.TXT\r\n",
         "Deleted:  A.TXT\r\nDeleted:  B.TXT\r\n 2  files deleted.\r\n",
         0,
         {"FILELIST"}},
        {"lower-case entry reported as read",
         {{"C:\\WORK\\A.TXT"}},
         "\r\na.txt\r\n",
         "Deleted:  a.txt\r\n 1  files deleted.\r\n",
         0,
         {"FILELIST"}},
        {"hidden and system files never",
         {{"C:\\WORK\\H.TXT", attribute::hidden}, {"C:\\WORK\\S.TXT", attribute::system}},
         "\r\nH.TXT\r\n*.TXT\r\n",
         "File not found:  H.TXT\r\nFile not found:  *.TXT\r\n" + summary_0,
         0,
         {"FILELIST", "H.TXT", "S.TXT"}},
        {"long entry goes on a line of its own",
         {},
         "\r\n" + std::string(71, 'N') + "\r\n",
         "File not found:  \r\n" + std::string(71, 'N') + "\r\n" + summary_0,
         0,
         {"FILELIST"}},
        {"every entry failing still ends with 0",
         {},
         "\r\nA\r\nB\r\n",
         "File not found:  A\r\nFile not found:  B\r\n" + summary_0,
         0,
         {"FILELIST"}},
    };
    // Each row runs even when an earlier one has failed; the trace set in run_case tells which row
    // a failure belongs to.
    for (const Case& c : cases) run_case(c);
}

// The presence check has to pass over a hidden file or a folder called FILELIST and end as if
// nothing were there: the same two lines and exit code 1, with the item left alone.
TEST(DeletionRun, ListFileThatIsNotAnOrdinaryFileCountsAsMissing) {
    // The '!' keeps run_case from adding its own ordinary FILELIST, so that the one from the row's
    // files, with its attribute, is the only one in the folder.
    const Case cases[] = {
        {"hidden",
         {{"C:\\WORK\\FILELIST", attribute::hidden, "\r\nA\r\n"}},
         "!",
         "ERROR - 'FILELIST' not found.\r\nRun GATHRON to create it.\r\n",
         1,
         {"FILELIST"}},
        {"directory",
         {{"C:\\WORK\\FILELIST", attribute::directory}},
         "!",
         "ERROR - 'FILELIST' not found.\r\nRun GATHRON to create it.\r\n",
         1,
         {"FILELIST"}},
    };
    for (const Case& c : cases) run_case(c);
}

// Two kinds of outcome share the table. In the three rows without a '<' the run gets over the
// failure, reaches its summary and returns 0; in the others an error report ends it with 255.
// Which one applies depends on when the failure comes: a lost "Deleted:" line is trapped, but a
// failure while the trap writes its own "File not found:" line is not.
TEST(DeletionRun, FailuresTheRunGoesOnFrom) {
    // In the row with two failing reads, 2 + 503 + 5 + 2 and 505 + 5 + 2 both make 512 bytes, so
    // each entry ends exactly on a multiple of 512 and the next one needs another read. Reads 2
    // and 4 fail there, after the entry before was already deleted, so the trap reports that same
    // entry a second time as not deletable. The leading blanks do not show in the report.
    const Case cases[] = {
        {"diskette drive without a diskette",
         {{"C:\\WORK\\B.TXT"}},
         "\r\nA:\\X.TXT\r\nB.TXT\r\n",
         "Deleted:  B.TXT\r\n 1  files deleted.\r\n",
         0,
         {"FILELIST"},
         {{sim::Service::disk_free_space, 3, sim::critical(0x02)}}},
        {"report line lost to a printer out of paper: deleted, not counted",
         {{"C:\\WORK\\A.TXT"}, {"C:\\WORK\\B.TXT"}},
         "\r\nA.TXT\r\nB.TXT\r\n",
         "Deleted:  B.TXT\r\n 1  files deleted.\r\n",
         0,
         {"FILELIST"},
         {{sim::Service::write_file, 1, sim::critical(0x09, true)}}},
        {"open refused: the report of 75, no entry run",
         {},
         "\r\nA\r\n",
         "<Path/File access error>",
         255,
         {"FILELIST"},
         {{sim::Service::open_file, 1, sim::dos_failure(5)}}},
        {"list file gone between the presence check and the open: the report of 53",
         {},
         "\r\nA\r\n",
         "<File not found>",
         255,
         {"FILELIST"},
         {{sim::Service::open_file, 1, sim::dos_failure(2)}}},
        {"list file unreadable between the presence check and the open: the report of 70",
         {},
         "\r\nA\r\n",
         "<Permission denied>",
         255,
         {"FILELIST"},
         {{sim::Service::open_file, 1, sim::dos_failure(5), 1, 0x20}}},
        {"a prefix read that fails ends the run at once, no entry run",
         {},
         "P\r\nA\r\n",
         "<Path/File access error>",
         255,
         {"FILELIST"},
         {{sim::Service::read_file, 1, sim::dos_failure(5), 100}}},
        {"a read failing at two loop-head refills, entries read between: trapped both times",
         {{"C:\\WORK\\A.TXT"}, {"C:\\WORK\\B.TXT"}},
         "\r\n" + std::string(503, ' ') + "A.TXT\r\n" + std::string(505, ' ') + "B.TXT\r\n",
         "Deleted:  A.TXT\r\nCannot delete file:  A.TXT\r\nDeleted:  B.TXT\r\nCannot delete "
         "file:  B.TXT\r\n 2  files deleted.\r\n",
         0,
         {"FILELIST"},
         {{sim::Service::read_file, 2, sim::dos_failure(5)},
          {sim::Service::read_file, 4, sim::dos_failure(5)}}},
        {"a summary that cannot be written ends on its second attempt",
         {},
         "P\r\n",
         "<Out of paper>",
         255,
         {"FILELIST"},
         {{sim::Service::write_file, 1, sim::critical(0x09, true), 100}}},
        {"a close that fails",
         {{"C:\\WORK\\A.TXT"}},
         "\r\nA.TXT\r\n",
         "Deleted:  A.TXT\r\n 1  files deleted.\r\nCannot delete file:  A.TXT\r\n<Bad file name or "
         "number>",
         255,
         {"FILELIST"},
         {{sim::Service::close_file, 1, sim::dos_failure(6)}}},
        {"a condition inside the trap is not trapped",
         {},
         "\r\nA\r\n",
         "<Out of paper>",
         255,
         {"FILELIST"},
         {{sim::Service::write_file, 1, sim::critical(0x09, true)}}},
        {"sharing violation at the prefix: the report of 70, no entry taken in the wrong folder",
         {{"C:\\WORK\\A"}},
         "\r\nA\r\n",
         "<Permission denied>",
         255,
         {"FILELIST", "A"},
         {{sim::Service::read_file, 1, sim::dos_failure(5), 1, 0x20}}},
        {"a prefix over the length limit runs no entry",
         {{"C:\\WORK\\X.DAT"}, {"C:\\OLD\\Y.DAT"}},
         "C:\\OLD\\" + std::string(33000, 'A') + "\r\n*.DAT\r\n",
         "<Illegal function call>",
         255,
         {"FILELIST", "X.DAT"}},
        {"presence check on a drive that is not ready",
         {},
         "P\r\n",
         "<Disk not ready>",
         255,
         {"FILELIST"},
         {{sim::Service::find_first, 1, sim::critical(0x02)}}},
    };
    // As each row has a machine of its own, the call numbers in its faults are counted from 1
    // again.
    for (const Case& c : cases) run_case(c);
}

// Uses as many entries as it takes to carry the count past 32767, the largest signed 16-bit value,
// and checks that the summary shows the true number, neither negative nor cut off.
TEST(DeletionRun, CountBeyondTheSixteenBitRange) {
    SimMachine machine(test::redirected());
    std::string list = "C:\\D\\\r\n";
    int entries = 0;
    // 257 folders of 128 files make 32896 entries, which is 129 more than 32767.
    for (int directory = 0; directory < 257; ++directory)
        for (int file = 0; file < 128; ++file) {
            // The name is a path below the prefix, such as "256\127" for the last file, so each
            // entry names exactly one file and adds one to the count.
            std::string name = std::to_string(directory) + "\\" + std::to_string(file);
            machine.files.add_file("C:\\D\\" + name);
            list += name + "\r\n";
            ++entries;
        }
    machine.files.add_file("C:\\FILELIST", list);
    EXPECT_EQ(test::run_whole_program(machine), 0);
    std::string tail = " " + std::to_string(entries) + "  files deleted.\r\n";
    // If the output were shorter than the tail, the unsigned subtraction below would wrap round
    // and substr would throw, so the test stops here first.
    ASSERT_GE(machine.output.size(), tail.size());
    EXPECT_EQ(machine.output.substr(machine.output.size() - tail.size()), tail);
    // Checks the test's own loops: with smaller bounds the comparison above could pass without the
    // count ever leaving the 16-bit range.
    EXPECT_EQ(entries, 32896);
}

// Without the redirected configuration the report goes to the simulated screen. Its 40 entry lines
// and the summary make 41 lines, more than the screen has rows, so the first ones must have
// scrolled away for the last to be seen.
TEST(DeletionRun, ConsoleReportScrollsThroughTheWindow) {
    SimMachine machine;
    // The empty first line is an empty prefix, so the entries F0 to F39 are looked up in the
    // current directory, where the list itself is.
    std::string list = "\r\n";
    for (int i = 0; i < 40; ++i) {
        machine.files.add_file("C:\\F" + std::to_string(i));
        list += "F" + std::to_string(i) + "\r\n";
    }
    machine.files.add_file("C:\\FILELIST", list);
    EXPECT_EQ(test::run_whole_program(machine), 0);
    EXPECT_EQ(machine.row_text(21), "Deleted:  F39");
    EXPECT_EQ(machine.row_text(22), " 40  files deleted.");
    EXPECT_EQ(machine.row_text(23), "");
    EXPECT_EQ(machine.row_text(24), "");
    // The summary's line end leaves the cursor at the start of row 23, just below the summary, and
    // nothing has been written to row 24.
    EXPECT_EQ(machine.cursor_position(0), std::make_pair(std::uint8_t{23}, std::uint8_t{0}));
}

} // namespace
} // namespace tidyrun

namespace tidyrun {
namespace {

// The core's side of long names: components kept as typed, each match deleted by the name
// the machine found, and the list file known by any spelling that reaches it. The machine's
// readings decide which files an entry names: DOS's (a pattern by its fields alone, an 8.3
// name by its DOS name), or the host's (both readings of a pattern, the rules of case).
TEST(DeletionRun, LongNamesDeleteTheFileEachEntryNamesAndNoOther) {
    // hosted switches the wildcard and case rules together; the list and the files are the same
    // for both rows, so a difference in output or left comes from the rules alone.
    struct Row {
        const char* name;
        bool hosted;
        std::string output;
        Names left;
    } rows[] = {
        // DOS readings only: "*.HTM" reaches page.html through its alias PAGE~1.HTM, and
        // README.txt is the DOS name README.TXT.
        {"DOS readings",
         false,
         "Deleted:  *.HTM\r\nFile not found:  page.html\r\nDeleted:  abcdefghijk\r\n"
         "Deleted:  README.txt\r\n 3  files deleted.\r\n",
         {"FILELIST", "readme.txt", "abcdefgh.ijk", "keep.doc"}},
        // The host's: "*.HTM" must also match page.html itself, and README.txt is spelt by
        // two names, neither exactly: nothing.
        {"host readings",
         true,
         "Deleted:  *.HTM\r\nDeleted:  page.html\r\nDeleted:  abcdefghijk\r\n"
         "File not found:  README.txt\r\n 3  files deleted.\r\n",
         {"FILELIST", "README.TXT", "readme.txt", "abcdefgh.ijk", "keep.doc"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config = test::redirected();
        config.long_names = true;
        // Long names stay on in both rows. Only these two settings tell the host's readings from
        // those of DOS.
        config.host_wildcards = config.case_rules = row.hosted;
        SimMachine machine(config);
        machine.files.add_directory("C:\\WORK");
        machine.files.set_current_directory('C', "WORK");
        // The last entry, "filelist", names the open list in other letters. It leaves no line in
        // either report, and FILELIST must still be there.
        machine.files.add_file(
            "C:\\WORK\\FILELIST",
            "\r\n*.HTM\r\npage.html\r\nabcdefghijk\r\nREADME.txt\r\nfilelist\r\n");
        // The files come in pairs that a careless match would confuse: README.TXT and readme.txt
        // differ only in case, and abcdefghijk cut to 8.3 form would be abcdefgh.ijk. The order
        // matters too, since names_in is compared in order.
        for (const char* name : {"page.htm", "page.html", "README.TXT", "readme.txt",
                                 "abcdefgh.ijk", "abcdefghijk", "keep.doc"})
            machine.files.add_file(std::string("C:\\WORK\\") + name, name);

        EXPECT_EQ(test::run_whole_program(machine), 0);
        EXPECT_EQ(machine.output, row.output);
        EXPECT_EQ(machine.files.names_in("C:\\WORK"), row.left);
    }
}

// The lists have several entries, so a program that asked for the conventions again at each entry
// would bring the counter above 1.
TEST(DeletionRun, HostConventionsAreAskedOnceForTheWholeRun) {
    struct Row {
        const char* name;
        bool hosted;
        std::string list;
        std::string output;
    };
    // The first list parts its entries by commas, the second has one to a line, ends its lines
    // with a bare line feed and starts with a UTF-8 byte order mark. That mark is a literal of its
    // own because the C of "C:" is a hexadecimal digit and would be read as part of the \xBF
    // escape.
    const Row rows[] = {
        {"DOS conventions", false, "C:\\\r\n*.TMP,GONE.TXT,KEEP.DOC\r\n",
         "Deleted:  *.TMP\r\nFile not found:  GONE.TXT\r\nDeleted:  KEEP.DOC\r\n"
         " 2  files deleted.\r\n"},
        {"every host convention on", true,
         "\xEF\xBB\xBF"
         "C:\\\n*.TMP\nGONE.TXT\nkeep.doc\n",
         "Deleted:  *.TMP\r\nFile not found:  GONE.TXT\r\nDeleted:  keep.doc\r\n"
         " 2  files deleted.\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config = test::redirected();
        // Five conventions go on or off together, so the test covers the two ends and no mixture
        // of them.
        config.long_names = config.list_read_by_lines = config.byte_order_mark_skipped =
            config.diagnostics = config.standard_error_apart = row.hosted;
        SimMachine machine(config);
        machine.files.add_file("C:\\FILELIST", row.list);
        for (const char* name : {"A.TMP", "B.TMP", "KEEP.DOC"})
            machine.files.add_file(std::string("C:\\") + name, name);

        EXPECT_EQ(test::run_whole_program(machine), 0);
        EXPECT_EQ(machine.output, row.output);
        EXPECT_EQ(machine.conventions_asked(), 1u);
        // Under the prefix, the missing entry's joined path on standard error, on a host.
        EXPECT_EQ(machine.diagnostics,
                  row.hosted
                      ? std::vector<std::string>{"tidyrun: GONE.TXT: not found as C:\\GONE.TXT"}
                      : std::vector<std::string>{});
    }
}

// Losing the report must not stop the deletions: with room for 5 bytes the output breaks off
// inside the line for A.TXT, yet B.TXT is deleted as well. Only where report_loss_told is set does
// the loss show, as one diagnostic and as exit code 3.
TEST(DeletionRun, ReportLostToAFullDiskIsWrittenNoMore) {
    struct Row {
        const char* name;
        bool hosted;      // a lost report told (report_loss_told), with diagnostics
        bool list;        // FILELIST is there
        std::size_t room; // bytes the disk takes
        int exit_code;
        std::string output;
        Names left;
        Names diagnostics;
    };
    const std::string told = "tidyrun: report: No space left on device";
    // The expected output is what fits in the room given: 5 bytes of "Deleted:" are "Delet", 12
    // bytes of the missing-list message are "ERROR - 'FIL". The whole report of the last row is 54
    // bytes, far below its 1000.
    const Row rows[] = {
        {"DOS: cut mid-line, the run and its exit code as before",
         false,
         true,
         5,
         0,
         "Delet",
         {"FILELIST", "KEEP.DAT"},
         {}},
        {"DOS: a full disk from the first byte",
         false,
         true,
         0,
         0,
         "",
         {"FILELIST", "KEEP.DAT"},
         {}},
        {"host: cut mid-line, told once, exit code 3",
         true,
         true,
         5,
         3,
         "Delet",
         {"FILELIST", "KEEP.DAT"},
         {told}},
        {"host: the missing list's exit code 1 gives way to 3",
         true,
         false,
         12,
         3,
         "ERROR - 'FIL",
         {"A.TXT", "B.TXT", "KEEP.DAT"},
         {told}},
        {"host: nothing lost, nothing told",
         true,
         true,
         1000,
         0,
         "Deleted:  A.TXT\r\nDeleted:  B.TXT\r\n 2  files deleted.\r\n",
         {"FILELIST", "KEEP.DAT"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config = test::redirected();
        config.report_loss_told = config.diagnostics = row.hosted;
        SimMachine machine(config);
        machine.files.add_directory("C:\\WORK");
        machine.files.set_current_directory('C', "WORK");
        if (row.list) machine.files.add_file("C:\\WORK\\FILELIST", "\r\nA.TXT\r\nB.TXT\r\n");
        for (const char* name : {"A.TXT", "B.TXT", "KEEP.DAT"})
            machine.files.add_file(std::string("C:\\WORK\\") + name, name);
        // The limit has to be set before the run, as the very first byte may already be one too
        // many.
        machine.lose_output_after(row.room);

        EXPECT_EQ(test::run_whole_program(machine), row.exit_code);
        EXPECT_EQ(machine.output, row.output);
        EXPECT_EQ(machine.files.names_in("C:\\WORK"), row.left);
        EXPECT_EQ(machine.diagnostics, row.diagnostics);
        // One DOS write a byte: the first that comes back short is the last one made.
        std::size_t writes = row.output.size() + (row.room < 1000 ? 1 : 0);
        // With room for 5 bytes there are 5 good writes and 1 short one, 6 in all; with room for
        // none there is 1; with 1000 there are 54, one for each byte of the report. A larger
        // number would mean that the program went on writing after the loss.
        EXPECT_EQ(machine.calls(sim::Service::write_file), writes);
    }
}

// The same failing close ends another test of this suite with an error report after the summary.
// Here the output is already lost, so only the exit code 255 may tell of it.
TEST(DeletionRun, ErrorReportIsNotWrittenAfterTheReportWasLost) {
    SimMachine machine(test::redirected());
    // The entry's line is lost; then the list's close fails, which ends the run.
    machine.files.add_file("C:\\FILELIST", "\r\nA\r\n");
    machine.fail(sim::Service::close_file, 1, sim::dos_failure(6));
    // Three bytes let "Fil" of "File not found:" through, so the loss comes well before the close
    // that fails.
    machine.lose_output_after(3);
    EXPECT_EQ(test::run_whole_program(machine), 255);
    EXPECT_EQ(machine.output, "Fil");
    EXPECT_EQ(machine.direct_output, "") << "DOS would lose these bytes too";
}

// The program can learn in two ways that a match is the file its report goes to: the machine
// refuses the deletion (report_file_refused), or DOS's file table tells. With neither, the file is
// deleted like any other match and the entry is counted.
TEST(DeletionRun, ReportsOwnFileIsNeverDeleted) {
    struct Row {
        const char* name;
        bool refused; // report_file_refused, as on a host
        std::string list;
        std::string output;
        Names left;
        Names diagnostics;
        bool file_table = false; // DOS answers for its system file table
        // The version decides whether the file table can be asked at all: with file_table set,
        // 3.30 and 5.0 keep the report file, 2.10 deletes it.
        DosVersion version = {5, 0};
    };
    // B.DAT is in each list to show that the next entry runs after the refusal. The refused entry
    // gets no report line and is not counted, so the summary falls from 2 to 1; only the rows with
    // refused set explain it in a diagnostic.
    const Row rows[] = {
        {"a pattern that meets it stops there, the next entry runs",
         true,
         "\r\n*.TXT\r\nB.DAT\r\n",
         "Deleted:  B.DAT\r\n 1  files deleted.\r\n",
         {"FILELIST", "REPORT.TXT"},
         {"tidyrun: *.TXT: File already open: it is this run's report"}},
        {"its own name, through another spelling",
         true,
         "\r\n..\\WORK\\REPORT.TXT\r\nB.DAT\r\n",
         "Deleted:  B.DAT\r\n 1  files deleted.\r\n",
         {"FILELIST", "REPORT.TXT"},
         {"tidyrun: ..\\WORK\\REPORT.TXT: File already open: it is this run's report"}},
        {"where the machine cannot tell, it goes as DOS lets it",
         false,
         "\r\n*.TXT\r\nB.DAT\r\n",
         "Deleted:  *.TXT\r\nDeleted:  B.DAT\r\n 2  files deleted.\r\n",
         {"FILELIST"},
         {}},
        {"DOS's file table tells: kept, no report line",
         false,
         "\r\n*.TXT\r\nB.DAT\r\n",
         "Deleted:  B.DAT\r\n 1  files deleted.\r\n",
         {"FILELIST", "REPORT.TXT"},
         {},
         true},
        {"DOS 3.30's file table tells too",
         false,
         "\r\nREPORT.TXT\r\nB.DAT\r\n",
         "Deleted:  B.DAT\r\n 1  files deleted.\r\n",
         {"FILELIST", "REPORT.TXT"},
         {},
         true,
         {3, 30}},
        {"DOS 2 has none to ask",
         false,
         "\r\n*.TXT\r\nB.DAT\r\n",
         "Deleted:  *.TXT\r\nDeleted:  B.DAT\r\n 2  files deleted.\r\n",
         {"FILELIST"},
         {},
         true,
         {2, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config = test::redirected();
        config.report_file_refused = config.diagnostics = row.refused;
        config.file_table = row.file_table;
        config.version = row.version;
        SimMachine machine(config);
        machine.files.add_directory("C:\\WORK");
        machine.files.set_current_directory('C', "WORK");
        machine.files.add_file("C:\\WORK\\FILELIST", row.list);
        machine.files.add_file("C:\\WORK\\REPORT.TXT", "");
        machine.files.add_file("C:\\WORK\\B.DAT", "");
        // Names the file that the simulated standard output belongs to. The bytes of the report
        // are still checked in machine.output, not in this file.
        machine.files.report_file = "C:\\WORK\\REPORT.TXT";

        // Keeping the report file is no failure of the run: the exit code is 0 whether it was
        // refused or deleted.
        EXPECT_EQ(test::run_whole_program(machine), 0);
        EXPECT_EQ(machine.output, row.output);
        EXPECT_EQ(machine.files.names_in("C:\\WORK"), row.left);
        EXPECT_EQ(machine.diagnostics, row.diagnostics);
        EXPECT_EQ(machine.files.open_handles(), 0u) << "a match opened to ask is closed";
    }
}

TEST(DeletionRun, FileTableIsAskedOnlyWhereItTellsOfStandardOutput) {
    // Without a report file DOS tells of, no match is opened to ask.
    SimMachine::Config config = test::redirected();
    config.file_table = true;
    SimMachine machine(config);
    // The pattern meets two files, so opening matches to ask about them would raise the count of
    // opens from 1 to 3.
    machine.files.add_file("C:\\FILELIST", "\r\n*.TXT\r\n");
    machine.files.add_file("C:\\A.TXT", "");
    machine.files.add_file("C:\\B.TXT", "");
    EXPECT_EQ(test::run_whole_program(machine), 0);
    EXPECT_EQ(machine.output, "Deleted:  *.TXT\r\n 1  files deleted.\r\n");
    EXPECT_EQ(machine.calls(sim::Service::open_file), 1u) << "the list file alone";
}

} // namespace
} // namespace tidyrun

namespace tidyrun {
namespace {

// On a host, a list file that is there but cannot be opened or read ends the run before any
// entry:
// one line with the host's reason, exit code 255, nothing in the report; and a missing list
// beside a FILELIST.txt names that file in a hint.
TEST(DeletionRun, TheListsOwnFailuresAreSaidPlainlyOnAHost) {
    // A row either arranges a failure, with a file named FILELIST, or leaves open_failure at
    // success and gives the file another name, so that the list is missing.
    struct Row {
        const char* name;
        const char* list_name; ///< the file in C:\WORK beside A.TXT
        Status open_failure;   ///< of the list's open; success for none
        std::string host_reason;
        int exit_code;
        std::string output;
        std::vector<std::string> diagnostics;
        // The service that open_failure is given to. In the row that sets read_file the open
        // succeeds and the first read fails instead, with the same kind of message.
        sim::Service failing = sim::Service::open_file;
    };
    // The diagnostic has the list's name, the condition's text and then the host's reason, which
    // is left out with its colon when empty, as in the "Disk not ready" row. The failing rows
    // write nothing to the report; a missing list still gets its usual two lines there, and the
    // hint goes to the diagnostics.
    const Row rows[] = {
        {"the first read refused with the host's reason",
         "FILELIST",
         sim::dos_failure(5),
         "Is a directory",
         255,
         "",
         {"tidyrun: FILELIST: Path/File access error: Is a directory"},
         sim::Service::read_file},
        {"open refused with the host's reason",
         "FILELIST",
         sim::dos_failure(5),
         "Permission denied",
         255,
         "",
         {"tidyrun: FILELIST: Path/File access error: Permission denied"}},
        {"a device failing at the open",
         "FILELIST",
         sim::critical(0x02),
         "",
         255,
         "",
         {"tidyrun: FILELIST: Disk not ready"}},
        {"a missing list beside FILELIST.txt",
         "FILELIST.txt",
         success,
         "",
         1,
         "ERROR - 'FILELIST' not found.\r\nRun GATHRON to create it.\r\n",
         {"tidyrun: hint: there is a 'FILELIST.txt' here: the list is read from FILELIST"}},
        {"beside another name: no hint",
         "LIST.TXT",
         success,
         "",
         1,
         "ERROR - 'FILELIST' not found.\r\nRun GATHRON to create it.\r\n",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config = test::redirected();
        config.long_names = config.list_read_by_lines = config.diagnostics = true;
        SimMachine machine(config);
        machine.files.add_directory("C:\\WORK");
        machine.files.set_current_directory('C', "WORK");
        machine.files.add_file("C:\\WORK\\A.TXT", "a");
        machine.files.add_file(std::string("C:\\WORK\\") + row.list_name, "\r\nA.TXT\r\n");
        // For the rows with success nothing is armed; there the name of the file alone makes the
        // run fail.
        if (!row.open_failure.ok())
            machine.fail(row.failing, 1, row.open_failure, 1, 0, row.host_reason);
        EXPECT_EQ(test::run_whole_program(machine), row.exit_code);
        EXPECT_EQ(machine.output, row.output);
        EXPECT_EQ(machine.diagnostics, row.diagnostics);
        // The two are A.TXT and the file called list_name, whichever name it has.
        EXPECT_EQ(machine.files.names_in("C:\\WORK").size(), 2u) << "nothing deleted";
    }
}

} // namespace
} // namespace tidyrun
