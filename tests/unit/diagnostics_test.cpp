// Standard error on the simulated PC with the host conventions on: a line for each entry
// that gets no report line, for the list, for a stop, and the copies of the report's
// missing-list lines and error report where standard error goes elsewhere.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/unit/sim_run.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;
using Lines = std::vector<std::string>;

// One planted failure: call nth_call of the service, counted from 1, fails once. The trailing
// fields have defaults, so a row may stop after the failure or the extended error.
struct Fault {
    sim::Service service;
    unsigned nth_call;
    Status failure;
    std::uint16_t extended_error = 0;
    std::string host_reason = "";
};

// The last three fields have defaults; a row that sets a later one must write the faults out, if
// only as {}.
struct Case {
    const char* name;
    std::string list;  // FILELIST in C:\WORK, which also holds A.TXT; none when "!"
    Lines diagnostics; // "????:????" matches an error report's address
    std::vector<Fault> faults = {};
    bool standard_error_apart = false;
    bool diagnostics_on = true;
};

// Builds a new machine for each row, so neither files nor planted faults carry over to the next.
// The program's result is discarded; only standard error is judged here.
void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    SimMachine::Config config = test::redirected();
    config.diagnostics = c.diagnostics_on;
    config.standard_error_apart = c.standard_error_apart;
    SimMachine machine(config);
    machine.files.add_directory("C:\\WORK");
    machine.files.set_current_directory('C', "WORK");
    // Added before the list so that *.* meets it first: A.TXT is deleted, then the open FILELIST
    // stops the pattern, which gives the expected "1 files deleted".
    machine.files.add_file("C:\\WORK\\A.TXT", "a");
    // An empty list still makes a file, of no bytes, whose reading runs past its end; "!" makes
    // none, for the not-found lines.
    if (c.list != "!") machine.files.add_file("C:\\WORK\\FILELIST", c.list);
    for (const Fault& fault : c.faults)
        machine.fail(fault.service, fault.nth_call, fault.failure, 1, fault.extended_error,
                     fault.host_reason);
    (void)test::run_whole_program(machine);
    // The counts must agree before the loop indexes both lists. A mismatch leaves this function
    // only, so the remaining cases still run.
    ASSERT_EQ(machine.diagnostics.size(), c.diagnostics.size())
        << ::testing::PrintToString(machine.diagnostics);
    for (std::size_t i = 0; i < c.diagnostics.size(); ++i) {
        // Escapes the expected line so that it matches itself: *.* becomes \*\.\* and stands for
        // just those three characters.
        std::string pattern =
            std::regex_replace(c.diagnostics[i], std::regex(R"([\\^$.|+()\[\]{}*?])"), R"(\$&)");
        // Must follow the escaping: it looks for the question marks in their escaped form, and the
        // brackets and braces it puts in have to stay unescaped. The address then matches text
        // such as 12AB:0034.
        pattern = std::regex_replace(pattern, std::regex(R"(\\\?\\\?\\\?\\\?:\\\?\\\?\\\?\\\?)"),
                                     "[0-9A-F]{4}:[0-9A-F]{4}");
        EXPECT_TRUE(std::regex_match(machine.diagnostics[i], std::regex(pattern)))
            << machine.diagnostics[i] << "\nexpected " << c.diagnostics[i];
    }
}

/// A path of 600 bytes, far longer than any DOS path: a bad name.
std::string long_path() {
    std::string path;
    while (path.size() < 600) path += "L\\";
    return path;
}
// One row expects a line of 512 bytes made from this entry. The prefix "tidyrun: " takes 9, the
// dots 3 and ": Bad file name" 15, so 512 - 9 - 3 - 15 = 485 of its 600 bytes remain.
const std::string long_entry = long_path();

TEST(Diagnostics, LinesOnStandardError) {
    // Lists with entries open with an empty line because the first line is the prefix, not an
    // entry. The literal ending in \x7f is split before B, a hexadecimal digit that the escape
    // would otherwise take in.
    const Case cases[] = {
        {"a clean run writes nothing", "\r\nA.TXT\r\n", {}},
        {"entries with a report line write nothing", "\r\nNONE.TXT\r\n", {}},
        {"a bad name", "\r\nA<B\r\n", {"tidyrun: A<B: Bad file name"}},
        {"control bytes shown as \\xNN",
         "\r\nA\x01\x1b\x7f"
         "B\r\n",
         {"tidyrun: A\\x01\\x1B\\x7FB: Bad file name"}},
        {"the list file named as an entry",
         "\r\nFILELIST\r\n",
         {"tidyrun: FILELIST: File already open"}},
        {"a pattern that stops part way says how many files it deleted first",
         "\r\n*.*\r\n",
         {"tidyrun: *.*: 1 files deleted, then File already open"}},
        {"a pattern that stops at its first file says the reason alone",
         "\r\nF*.*\r\n",
         {"tidyrun: F*.*: File already open"}},
        {"the host's reason after the condition's text",
         "\r\nA.TXT\r\n",
         {"tidyrun: A.TXT: Permission denied: Read-only file system"},
         {{sim::Service::delete_file, 1, sim::critical(0x00), 0, "Read-only file system"}}},
        {"a refused deletion says the host's reason, and does not lend it to the next",
         "\r\nA.TXT\r\nA<B\r\n",
         {"tidyrun: A.TXT: Path/File access error: Permission denied",
          "tidyrun: A<B: Bad file name"},
         {{sim::Service::delete_file, 1, sim::dos_failure(5), 0, "Permission denied"}}},
        {"an empty list: nothing past its end", "", {"tidyrun: FILELIST: Input past end of file"}},
        {"an item too long for a string",
         "\r\n" + std::string(33000, 'X') + "\r\n",
         {"tidyrun: FILELIST: Illegal function call"}},
        {"a read that fails with the host's reason",
         "\r\nA.TXT\r\n",
         {"tidyrun: FILELIST: Device I/O error: Input/output error"},
         {{sim::Service::read_file, 1, sim::critical(0x0C), 0, "Input/output error"}}},
        {"an entry too long for a line is cut, its reason whole",
         "\r\n" + long_entry + "\r\n",
         {"tidyrun: " + long_entry.substr(0, 512 - 9 - 3 - 15) + "...: Bad file name"}},
        {"missing list, standard error with the report: no copies", "!", {}},
        {"missing list, standard error elsewhere: both lines copied",
         "!",
         {"tidyrun: ERROR - 'FILELIST' not found.", "tidyrun: Run GATHRON to create it."},
         {},
         true},
        {"error report copied where standard error goes elsewhere",
         "\r\nA\r\n",
         {"tidyrun: FILELIST: Permission denied",
          "tidyrun: Permission denied in line No line number in module TIDYRUN  at "
          "address ????:????"},
         {{sim::Service::open_file, 1, sim::dos_failure(5), 0x20}},
         true},
        {"DOS: nothing on standard error", "\r\nA<B\r\n", {}, {}, true, false},
    };
    for (const Case& c : cases) run_case(c);
}

struct StopCase {
    const char* name;
    std::string list;
    // Counted from 1. At 1 nothing has been deleted yet; in each row at 2 exactly one file has.
    unsigned stop_at_ask;
    std::string report;
    Lines diagnostics;
    // Five files exist at the start, so 5 means nothing went and 4 that one file did.
    std::size_t files_left; // in C:\WORK, FILELIST included
};

TEST(Diagnostics, StopAtAFileBoundary) {
    const StopCase cases[] = {
        {"at the first entry: nothing deleted, no summary",
         "\r\nA.TXT\r\n",
         1,
         "",
         {"tidyrun: interrupted"},
         5},
        {"at the second entry: the first one's line, no summary",
         "\r\nA.TXT\r\nX1.TMP\r\n",
         2,
         "Deleted:  A.TXT\r\n",
         {"tidyrun: interrupted"},
         4},
        {"inside a pattern: how many of its files went, no line for it",
         "\r\n*.TMP\r\n",
         2,
         "",
         {"tidyrun: *.TMP: interrupted after 1 files", "tidyrun: interrupted"},
         4},
        {"after the last entry: no summary",
         "\r\nA.TXT\r\n",
         2,
         "Deleted:  A.TXT\r\n",
         {"tidyrun: interrupted"},
         4},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine::Config config = test::redirected();
        config.diagnostics = true;
        config.stop_at_ask = c.stop_at_ask;
        config.stop_exit_code = 131;
        SimMachine machine(config);
        machine.files.add_directory("C:\\WORK");
        machine.files.set_current_directory('C', "WORK");
        // Three files match *.TMP, so a stop after the first leaves the pattern unfinished, with
        // X2.TMP and X3.TMP still there.
        for (const char* name : {"A.TXT", "X1.TMP", "X2.TMP", "X3.TMP"})
            machine.files.add_file(std::string("C:\\WORK\\") + name, "x");
        machine.files.add_file("C:\\WORK\\FILELIST", c.list);
        // The run returns the stop's configured exit code, whatever was deleted before it.
        EXPECT_EQ(test::run_whole_program(machine), 131);
        EXPECT_EQ(machine.output, c.report);
        // No line here holds an address, so plain equality will do. It also fixes the order: the
        // pattern's line, then the general one.
        EXPECT_EQ(machine.diagnostics, c.diagnostics);
        EXPECT_EQ(machine.files.names_in("C:\\WORK").size(), c.files_left);
        EXPECT_EQ(machine.files.open_handles(), 0u) << "the list file is closed at the stop";
    }
}

} // namespace
} // namespace tidyrun
