// The core's side of the hosted program's arguments, on the simulated PC given them: the
// version line, the hosted options under the usage screen, the dry run refused on a
// machine without a dry mode, and the refusal of other tails, which reads and deletes
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/sim_run.hpp"
#include "tests/unit/usage_lines.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;

using test::usage_lines;
// The first entry is empty, so a blank line parts these options from the usage screen they are
// appended to. The last line depends on the platform the test is built for.
const std::vector<std::string> option_lines = {
    "",
    "Options: -n, --dry-run        - show what a run would delete.",
    "         --version            - show the version.",
    "         -h, --help           - show this screen.",
    "",
    "List:    FILELIST has one name a line. Line 1, empty or ending in / or \\, is",
    "         the folder of the entries. Each further line is a file name, a",
    "         pattern (* and ? in its last part) or a relative path. Run tidyrun -n",
    "         first on a list from elsewhere.",
#ifdef _WIN32
    "More:    README.TXT, beside tidyrun.exe.",
#else
    "More:    the manual page, tidyrun(1).",
#endif
};
const std::string version = "tidyrun 1.01 (C) 2026 The TIDYRUN Authors.";
// Expected without the hint line: an option that is understood but cannot be carried out gets no
// advice to look at the help, unlike an unrecognised argument.
const std::string dry_run_refusal = "tidyrun: the dry run (-n, --dry-run) is not available in "
                                    "this build; nothing was read or deleted";
const std::string hint = "Try 'tidyrun --help'.";

// Ends each line with CR LF, as the redirected report has it, so an empty entry still gives two
// bytes.
std::string report_of(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// Works on a copy, because usage_lines alone is also the exact expectation for /?, which must show
// no hosted options.
std::vector<std::string> usage_with_options() {
    std::vector<std::string> lines = usage_lines;
    lines.insert(lines.end(), option_lines.begin(), option_lines.end());
    return lines;
}

// Puts the text between the quotes unchanged. The cut test passes text that already ends in three
// dots, so the closing quote is expected after the cut mark.
std::string refusal(const std::string& argument) {
    return "tidyrun: unrecognised argument '" + argument + "'";
}

/// A folder with a list that names its two files; a run deletes both.
void add_folder(SimMachine& machine) {
    machine.files.add_directory("C:\\WORK");
    machine.files.set_current_directory('C', "WORK");
    machine.files.add_file("C:\\WORK\\A.TXT", "a");
    machine.files.add_file("C:\\WORK\\B.TXT", "b");
    machine.files.add_file("C:\\WORK\\FILELIST", "C:\\WORK\\\r\nA.TXT\r\nB.TXT\r\n");
}

// Each row runs the whole program on a fresh machine and checks three separate outputs: the report
// in machine.output, plain lines in host_output and refusals in diagnostics. Exit code 0 goes with
// a run, help or version, and 2 with a refusal. Arguments that are all blank count as none, but {"
// ", "x"} is refused, with the blank as the argument named.
TEST(HostArguments, EachCaseGivesItsOutputItsExitCodeAndDeletesOnlyInARun) {
    const std::string long_argument(300, 'x');
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int exit_code;
        std::string report;
        std::vector<std::string> host_output;
        std::vector<std::string> diagnostics;
        // True for rows that start a run. It selects a check of the report's beginning in place of
        // the whole, and turns round what is expected of the two files.
        bool deleted;
    } rows[] = {
        {"no arguments run", {}, 0, "", {}, {}, true},
        {"blank arguments run", {"", " "}, 0, "", {}, {}, true},
        {"long help option", {"--help"}, 0, report_of(usage_with_options()), {}, {}, false},
        {"short help option", {"-h"}, 0, report_of(usage_with_options()), {}, {}, false},
        {"usage request has no hosted options", {"/?"}, 0, report_of(usage_lines), {}, {}, false},
        {"usage request in lower case", {" /?"}, 0, report_of(usage_lines), {}, {}, false},
        {"version option", {"--version"}, 0, "", {version}, {}, false},
        {"short dry-run option", {"-n"}, 2, "", {}, {dry_run_refusal}, false},
        {"long dry-run option", {"--dry-run"}, 2, "", {}, {dry_run_refusal}, false},
        {"unknown option", {"-V"}, 2, "", {}, {refusal("-V"), hint}, false},
        {"help option with an argument",
         {"--help", "x"},
         2,
         "",
         {},
         {refusal("--help"), hint},
         false},
        {"usage request with an argument", {"/?", "x"}, 2, "", {}, {refusal("/?"), hint}, false},
        {"a name from the list", {"A.TXT"}, 2, "", {}, {refusal("A.TXT"), hint}, false},
        {"blank first argument", {" ", "x"}, 2, "", {}, {refusal(" "), hint}, false},
        {"argument shown whole beyond the tail",
         {long_argument},
         2,
         "",
         {},
         {refusal(long_argument), hint},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config = test::redirected();
        config.host_arguments = row.arguments;
        SimMachine machine(config);
        // Added for the refused rows too: without files that a run would delete, their survival
        // would prove nothing.
        add_folder(machine);
        EXPECT_EQ(test::run_whole_program(machine), row.exit_code);
        if (row.deleted) {
            // find must give 0, so the report has to begin with these two lines in list order;
            // what follows them is left open.
            EXPECT_EQ(machine.output.find("Deleted:  A.TXT\r\nDeleted:  B.TXT\r\n"), 0u)
                << machine.output;
        } else {
            EXPECT_EQ(machine.output, row.report);
        }
        EXPECT_EQ(machine.host_output, row.host_output);
        EXPECT_EQ(machine.diagnostics, row.diagnostics);
        EXPECT_EQ(machine.files.exists("C:\\WORK\\A.TXT"), !row.deleted);
        EXPECT_EQ(machine.files.exists("C:\\WORK\\B.TXT"), !row.deleted);
        // Covers help, version and refusals alike. A real run has to open FILELIST to learn the
        // names, so its rows are left out.
        if (!row.deleted) {
            EXPECT_EQ(machine.calls(sim::Service::open_file), 0u) << "nothing read";
        }
    }
}

// A cut argument keeps 476 of its own bytes, since the three dots must fit in the same room: 476 +
// 3 = 479. The row of 1100 bytes shows that the place of the cut does not move with the length.
TEST(HostArguments, AnArgumentTooLongForTheLineEndsInACutMark) {
    // "tidyrun: unrecognised argument '" and "'" leave 479 bytes of a 512-byte line.
    struct Row {
        const char* name;
        std::size_t argument_length;
        std::string line;
    } rows[] = {
        {"filling the line: whole", 479, refusal(std::string(479, 'y'))},
        {"one byte more: cut", 480, refusal(std::string(476, 'y') + "...")},
        {"far longer: cut at the same place", 1100, refusal(std::string(476, 'y') + "...")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config = test::redirected();
        config.host_arguments = std::vector<std::string>{std::string(row.argument_length, 'y')};
        SimMachine machine(config);
        EXPECT_EQ(test::run_whole_program(machine), 2);
        EXPECT_EQ(machine.diagnostics, (std::vector<std::string>{row.line, hint}));
    }
}

// Uses a plain Config, without the redirection of the tests above, so the text is read back from
// the screen, row by row from 0, and not from machine.output.
TEST(HostArguments, TheHostedOptionsFollowTheUsageScreenOnTheConsole) {
    SimMachine::Config config;
    config.host_arguments = std::vector<std::string>{"--help"};
    SimMachine machine(config);
    EXPECT_EQ(test::run_whole_program(machine), 0);
    std::vector<std::string> lines = usage_with_options();
    for (std::size_t row = 0; row < lines.size(); ++row)
        EXPECT_EQ(machine.row_text(static_cast<std::uint8_t>(row)), lines[row]) << "row " << row;
}

TEST(HostArguments, TheVersionLineComesBeforeAnythingIsTakenOver) {
    SimMachine::Config config;
    config.host_arguments = std::vector<std::string>{"--version"};
    SimMachine machine(config);
    const FarPointer critical_before = machine.vector_of(vector::critical_error);
    EXPECT_EQ(test::run_whole_program(machine), 0);
    EXPECT_EQ(machine.host_output, std::vector<std::string>{version});
    EXPECT_EQ(machine.vector_of(vector::critical_error), critical_before);
    EXPECT_EQ(machine.row_text(0), "") << "nothing drawn on the screen";
    EXPECT_TRUE(machine.output.empty());
}

// Sets command_tail and leaves host_arguments alone, so the same words that are refused or
// answered above start an ordinary run here: with -n A.TXT is deleted, and --version puts nothing
// in host_output.
TEST(HostArguments, WithoutTheConventionEveryOtherTailStartsTheRun) {
    for (const char* tail : {" -n", " --version", " -V", " A.TXT"}) {
        SCOPED_TRACE(tail);
        SimMachine::Config config = test::redirected();
        config.command_tail = tail;
        SimMachine machine(config);
        add_folder(machine);
        EXPECT_EQ(test::run_whole_program(machine), 0);
        EXPECT_FALSE(machine.files.exists("C:\\WORK\\A.TXT"));
        EXPECT_TRUE(machine.diagnostics.empty());
        EXPECT_TRUE(machine.host_output.empty());
    }
}

} // namespace
} // namespace tidyrun
