// The dry run on the simulated PC with its dry mode on: the same judgement as the run, its
// own report texts, the paths of the files it would delete under each entry's line, and
// nothing deleted. Without a dry mode the machine's dry run is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hosted/judged_paths.hpp"
#include "tests/unit/sim_run.hpp"

namespace tidyrun {
namespace {

using Names = std::vector<std::string>;

// The path is written in full with its drive; the flag becomes the read-only attribute when the
// file is added.
struct File {
    std::string path;
    bool read_only = false;
};

// Both trailing fields default to empty, so a row with a planted failure but no diagnostics writes
// {} for those.
struct Case {
    const char* name;
    std::vector<File> files; // C:\WORK is the current directory, C:\OLD beside it
    std::string list;        // FILELIST in C:\WORK
    std::string report;      // the exact bytes
    Names diagnostics = {};
    std::vector<sim::Service> failing_once = {}; // the first call fails with DOS error 5
};

constexpr bool read_only = true;

// A path under four directories and a fifth: 40 or 41 bytes before a name of eight control
// bytes, 12 bytes raw and 36 shown; after the four blanks, 76 shown fill the line to 80.
const std::string deep = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\";
// Eight bytes shown as four characters each make 32, and .TXT makes 36. After four blanks and the
// 40-byte directory the path ends at 80; after the 41-byte one at 81, though raw it would end at
// 57. So the break has to be judged by the shown width.
const std::string controls = "\x01\x02\x03\x04\x05\x06\x07\x08";
const std::string controls_shown = "\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08";

// The summary counts entries, not files: *.TXT with two paths under it adds 1, and a refused or
// skipped entry adds none even with a path listed. A file judged deleted is gone for later
// entries: after A.TXT, the pattern *.TXT lists just B.TXT, and a second A.TXT is not found. The
// strings above must stay before this table, since its rows join them and objects in one source
// file are initialized in order.
const Case cases[] = {
    {"exact name, relative path shown under the working directory",
     {{"C:\\WORK\\A.TXT"}},
     "A.TXT\r\n",
     "Would delete:  A.TXT\r\n    A.TXT\r\n 1  files would be deleted.\r\n"},
    {"pattern: each file it would delete under its line",
     {{"C:\\WORK\\A.TXT"}, {"C:\\WORK\\B.TXT"}, {"C:\\WORK\\C.DOC"}},
     "*.TXT\r\n",
     "Would delete:  *.TXT\r\n    A.TXT\r\n    B.TXT\r\n 1  files would be deleted.\r\n"},
    {"read-only file: the run's line, no path",
     {{"C:\\WORK\\A.TXT", read_only}},
     "A.TXT\r\n",
     "Cannot delete file:  A.TXT\r\n 0  files would be deleted.\r\n"},
    {"pattern stopped by a read-only file: the files before it listed",
     {{"C:\\WORK\\A.TXT"}, {"C:\\WORK\\B.TXT", read_only}, {"C:\\WORK\\C.TXT"}},
     "*.TXT\r\n",
     "Cannot delete file:  *.TXT\r\n    A.TXT\r\n 0  files would be deleted.\r\n",
     {"tidyrun: *.TXT: 1 files would be deleted, then Path/File access error"}},
    {"missing file: the run's line",
     {},
     "A.TXT\r\n",
     "File not found:  A.TXT\r\n 0  files would be deleted.\r\n"},
    {"a later entry finds a file judged deleted gone",
     {{"C:\\WORK\\A.TXT"}, {"C:\\WORK\\B.TXT"}},
     "A.TXT\r\n*.TXT\r\nA.TXT\r\n",
     "Would delete:  A.TXT\r\n    A.TXT\r\nWould delete:  *.TXT\r\n    B.TXT\r\n"
     "File not found:  A.TXT\r\n 2  files would be deleted.\r\n"},
    {"an entry the run gives no line: Would skip, its diagnostic kept",
     {},
     "FILELIST\r\n",
     "Would skip:  FILELIST\r\n 0  files would be deleted.\r\n",
     {"tidyrun: FILELIST: File already open"}},
    {"a pattern stopped by the open list file: skipped, the files before it listed",
     {{"C:\\WORK\\A.TXT"}},
     "*.*\r\n",
     "Would skip:  *.*\r\n    A.TXT\r\n 0  files would be deleted.\r\n",
     {"tidyrun: *.*: 1 files would be deleted, then File already open"}},
    {"outside the working directory: the path from the drive",
     {{"C:\\OLD\\A.TXT"}},
     "..\\OLD\\A.TXT\r\n",
     "Would delete:  ..\\OLD\\A.TXT\r\n    C:\\OLD\\A.TXT\r\n 1  files would be deleted.\r\n"},
    {"a subdirectory of the working directory: relative",
     {{"C:\\WORK\\SUB\\A.TXT"}},
     "SUB\\A.TXT\r\n",
     "Would delete:  SUB\\A.TXT\r\n    SUB\\A.TXT\r\n 1  files would be deleted.\r\n"},
    {"control bytes of a path shown as \\xNN",
     {{"C:\\WORK\\A\x01\x7F"
       "B.TXT"}},
     "*.TXT\r\n",
     "Would delete:  *.TXT\r\n    A\\x01\\x7FB.TXT\r\n 1  files would be deleted.\r\n"},
    {"a path whose shown form just fits stays on the line of its blanks",
     {{"C:\\WORK\\" + deep + "ABC\\" + controls + ".TXT"}},
     deep + "ABC\\*.TXT\r\n",
     "Would delete:  " + deep + "ABC\\*.TXT\r\n    " + deep + "ABC\\" + controls_shown +
         ".TXT\r\n 1  files would be deleted.\r\n"},
    {"a path that fits raw but not shown starts a line of its own, whole",
     {{"C:\\WORK\\" + deep + "ABCD\\" + controls + ".TXT"}},
     deep + "ABCD\\*.TXT\r\n",
     "Would delete:  " + deep + "ABCD\\*.TXT\r\n    \r\n" + deep + "ABCD\\" + controls_shown +
         ".TXT\r\n 1  files would be deleted.\r\n"},
    {"a deletion DOS refuses: the run's line, nothing listed",
     {{"C:\\WORK\\A.TXT"}},
     "A.TXT\r\n",
     "Cannot delete file:  A.TXT\r\n 0  files would be deleted.\r\n",
     {},
     {sim::Service::delete_file}},
};

TEST(DryRun, JudgesEveryEntryAsTheRunDeletingNothing) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimMachine::Config config = test::redirected();
        config.diagnostics = true;
        config.dry_run = true;
        // Asking is one half, the machine's dry mode set above the other; the last test asks
        // without it and is refused.
        config.host_arguments = std::vector<std::string>{"-n"};
        sim::SimMachine machine(config);
        machine.files.add_directory("C:\\WORK");
        machine.files.add_directory("C:\\OLD");
        machine.files.set_current_directory('C', "WORK");
        // The files come first in directory order; the list's first line is the prefix: none.
        for (const File& file : c.files)
            machine.files.add_file(file.path, "x", file.read_only ? attribute::read_only : 0);
        // Met last by *.*, so A.TXT is judged and listed before the open list file ends the
        // pattern.
        machine.files.add_file("C:\\WORK\\FILELIST", "\r\n" + c.list);
        // Takes effect only if the dry run puts its judgement through the failing service; the
        // delete_file row then expects the refusal's line and no path.
        for (sim::Service service : c.failing_once)
            machine.fail(service, 1, sim::dos_failure(dos_error::access_denied));
        // Taken after the last file is added and before the run, so a file created would show as
        // well as one removed.
        Names work = machine.files.names_in("C:\\WORK");
        Names old = machine.files.names_in("C:\\OLD");

        // Entries refused, skipped or not found do not change the result.
        EXPECT_EQ(test::run_whole_program(machine), 0);
        EXPECT_EQ(machine.output, c.report);
        EXPECT_EQ(machine.diagnostics, c.diagnostics);
        EXPECT_EQ(machine.files.names_in("C:\\WORK"), work);
        EXPECT_EQ(machine.files.names_in("C:\\OLD"), old);
        // Reaches files below the two listed directories too, such as the one in SUB.
        for (const File& file : c.files) EXPECT_TRUE(machine.files.exists(file.path)) << file.path;
    }
}

// Paths come back in the order they were added, byte for byte: control bytes and the two-byte
// UTF-8 letter are unchanged. Each take removes what it returns, and gives an empty string once
// nothing remains.
TEST(DryRun, HostPathsAreKeptAsTheHostHasThemUntilForgotten) {
    hosted::JudgedPaths paths;
    paths.add("OLD/a\x01"
              "b\x7F.txt");
    paths.add("caf\xC3\xA9");
    EXPECT_EQ(paths.take(), "OLD/a\x01"
                            "b\x7F.txt");
    EXPECT_EQ(paths.take(), "caf\xC3\xA9");
    EXPECT_EQ(paths.take(), "");
    paths.add("X");
    // Drops a path not yet taken; the next take would otherwise return X.
    paths.forget();
    EXPECT_EQ(paths.take(), "");
}

// Refusing matters because falling back to a real run would delete files that were only to be
// judged.
TEST(DryRun, IsRefusedWhereTheMachineHasNoDryMode) {
    sim::SimMachine::Config config = test::redirected();
    config.diagnostics = true;
    config.host_arguments = std::vector<std::string>{"--dry-run"};
    sim::SimMachine machine(config);
    machine.files.add_file("C:\\FILELIST", "A.TXT\r\n");
    machine.files.add_file("C:\\A.TXT");

    EXPECT_EQ(test::run_whole_program(machine), 2);
    EXPECT_EQ(machine.output, "");
    EXPECT_TRUE(machine.files.exists("C:\\A.TXT"));
    // No open at all means the list was not read, so the refusal comes before any entry is judged.
    EXPECT_EQ(machine.calls(sim::Service::open_file), 0u);
}

} // namespace
} // namespace tidyrun
