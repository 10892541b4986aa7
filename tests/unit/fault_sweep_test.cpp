// The fault sweep: a representative run on the simulated PC, with each service call in turn
// failing with each DOS error and each critical error, once or from then on. Every variant
// must end with 0, 1 or 255, delete nothing its entries do not match, keep the list file,
// report no deletion that did not complete, and end an error run with a well-formed report.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/hosted/dos_names.hpp"
#include "tests/unit/error_report.hpp"
#include "tests/unit/sim_run.hpp"

namespace tidyrun {
namespace {

using sim::Service;
using sim::SimMachine;

const std::vector<std::string> entries = {"A.TXT",  "*.BAK", "R.TXT",         "MISSING",
                                          "B?.LOG", "*.*",   "a:\\FLOPPY.TXT"};
// Directory order: X1.DAT comes before the list file, so *.* deletes it and stops there.
const std::vector<std::string> work_files = {"X1.DAT", "FILELIST", "A.TXT",  "ONE.BAK",  "TWO.BAK",
                                             "R.TXT",  "B1.LOG",   "B2.LOG", "KEEP.DOC", "X2.DAT"};

std::string list_file() {
    std::string list = "C:\\WORK\\\r\n";
    for (const std::string& entry : entries) list += entry + "\r\n";
    return list;
}

void set_up(SimMachine& machine) {
    machine.files.add_directory("C:\\WORK");
    machine.files.set_current_directory('C', "WORK");
    for (const std::string& name : work_files) {
        std::uint8_t attributes = name == "R.TXT" ? attribute::read_only : 0;
        machine.files.add_file("C:\\WORK\\" + name, name == "FILELIST" ? list_file() : name,
                               attributes);
    }
    machine.files.add_file("A:\\FLOPPY.TXT");
    machine.keys_pressed.assign(4, ' ');
}

/// The work files an entry names (the floppy entry names none of them).
std::set<std::string> matched_by(const std::string& entry) {
    std::set<std::string> matched;
    if (entry.find(':') != std::string::npos) return matched;
    for (const std::string& name : work_files)
        if (dos_names::matches(dos_names::upper_case(entry), name)) matched.insert(name);
    return matched;
}

struct FailureRow {
    const char* name;
    Status failure;
};
const FailureRow failures[] = {
    {"DOS error 2", sim::dos_failure(2)},
    {"DOS error 3", sim::dos_failure(3)},
    {"DOS error 4", sim::dos_failure(4)},
    {"DOS error 5", sim::dos_failure(5)},
    {"DOS error 6", sim::dos_failure(6)},
    {"DOS error 18", sim::dos_failure(18)},
    {"critical 00h", sim::critical(0x00)},
    {"critical 01h", sim::critical(0x01)},
    {"critical 02h", sim::critical(0x02)},
    {"critical 02h on a character device", sim::critical(0x02, true)},
    {"critical 07h", sim::critical(0x07)},
    {"critical 09h on a character device", sim::critical(0x09, true)},
    {"critical 0Ah on a character device", sim::critical(0x0A, true)},
    {"critical 0Ch", sim::critical(0x0C)},
    {"critical 0Ch with extended error 20h", sim::critical(0x0C, false, 0x20)},
};

struct ServiceRow {
    const char* name;
    Service service;
};
const ServiceRow services[] = {
    {"current_drive", Service::current_drive},
    {"disk_free_space", Service::disk_free_space},
    {"current_directory", Service::current_directory},
    {"find_first", Service::find_first},
    {"find_next", Service::find_next},
    {"delete_file", Service::delete_file},
    {"open_file", Service::open_file},
    {"read_file", Service::read_file},
    {"write_file", Service::write_file},
    {"close_file", Service::close_file},
    {"device_information", Service::device_information},
    {"set_device_information", Service::set_device_information},
    {"direct_console_output", Service::direct_console_output},
    {"flush_and_wait_for_key", Service::flush_and_wait_for_key},
    {"commit_standard_output", Service::commit_standard_output},
};

const std::regex summary_line(" (\\d+)  files deleted\\.\r\n$");

void check_run(bool console, Service service, unsigned nth_call, const Status& failure,
               unsigned count) {
    SimMachine::Config config;
    config.stdout_console = console;
    config.stdin_console = console;
    SimMachine machine(config);
    set_up(machine);
    machine.fail(service, nth_call, failure, count, failure.is_critical() ? 0 : 0x21);

    int code = test::run_whole_program(machine);
    ASSERT_TRUE(code == 0 || code == 1 || code == 255) << code;
    ASSERT_TRUE(machine.files.exists("C:\\WORK\\FILELIST")) << "the list file was deleted";

    std::set<std::string> may_go;
    for (const std::string& entry : entries)
        for (const std::string& name : matched_by(entry)) may_go.insert(name);
    for (const std::string& name : work_files) {
        if (!machine.files.exists("C:\\WORK\\" + name)) {
            EXPECT_TRUE(may_go.count(name)) << name << " was deleted though no entry names it";
        }
    }

    // The report as written: redirected, the output; on the console, the screen's rows.
    std::string report = machine.output;
    if (console)
        for (std::uint8_t row = 0; row < 24; ++row) report += machine.row_text(row) + "\r\n";
    for (const std::string& entry : entries) {
        if (report.find("Deleted:  " + entry + "\r\n") == std::string::npos) continue;
        if (entry.find(':') != std::string::npos) continue;
        std::set<std::string> matched = matched_by(entry);
        // The deletion completed: it found at least one file and refused none it visited.
        // A failing find next ends a search as its end does, so only then may matches the
        // search never reached stay.
        std::size_t gone = 0;
        for (const std::string& name : matched) {
            bool left = machine.files.exists("C:\\WORK\\" + name);
            gone += !left;
            if (service != Service::find_next) {
                EXPECT_FALSE(left) << "Deleted:  " << entry << " but " << name << " is still there";
            }
        }
        EXPECT_GT(gone, 0u) << "Deleted:  " << entry << " though it deleted nothing";
    }

    bool report_device_failed = service == Service::direct_console_output;
    bool report_bytes_lost = service == Service::write_file && !failure.is_critical();
    if (console || report_device_failed || report_bytes_lost) return;
    if (code == 255) {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(machine.output, match, test::error_report) &&
                    match.suffix().str().empty())
            << "no well-formed error report at the end:\n"
            << machine.output;
    }
    if (code == 0) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(machine.output, match, summary_line))
            << "exit code 0 without a summary:\n"
            << machine.output;
        // Whole report lines only: a line cut short by its device is neither reported nor
        // counted (the next line may follow on from its first bytes).
        std::size_t deleted_lines = 0;
        for (const std::string& entry : entries)
            for (std::size_t at = 0;
                 (at = machine.output.find("Deleted:  " + entry + "\r\n", at)) != std::string::npos;
                 ++at)
                ++deleted_lines;
        EXPECT_EQ(std::stoul(match[1].str()), deleted_lines);
    }
}

TEST(FaultSweep, EveryServiceCallFailingInTurn) {
    for (bool console : {false, true}) {
        SimMachine::Config config;
        config.stdout_console = console;
        config.stdin_console = console;
        SimMachine clean(config);
        set_up(clean);
        ASSERT_EQ(test::run_whole_program(clean), 0);
        for (const ServiceRow& service : services) {
            unsigned calls = clean.calls(service.service) + 1;
            for (unsigned nth = 1; nth <= calls; ++nth)
                for (const FailureRow& failure : failures)
                    for (unsigned count : {1u, 1000u}) {
                        SCOPED_TRACE(::testing::Message()
                                     << (console ? "console" : "redirected") << ", " << service.name
                                     << ", call " << nth << ", " << failure.name << ", "
                                     << (count == 1 ? "once" : "from then on"));
                        check_run(console, service.service, nth, failure.failure, count);
                        if (::testing::Test::HasFatalFailure()) return;
                    }
        }
    }
}

} // namespace
} // namespace tidyrun
