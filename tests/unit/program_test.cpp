// The error model: the trap, the error report and closing prompt, start-up and termination,
// and the critical-error table.
#include "support/program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/conditions.hpp"
#include "support/critical_errors.hpp"
#include "tests/unit/error_report.hpp"
#include "tests/unit/sim_run.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;
using test::run_as_program;

using test::error_report;

/// A statement that fails with condition n.
Completion failing(std::uint8_t n) {
    // The failure is merely returned as a value. Ending the program or entering the trap happens
    // when the caller hands it to end_on_failure() or trapped().
    return raise_error(n);
}

TEST(ErrorReport, UntrappedConditionRedirected) {
    SimMachine machine(test::redirected());
    // This key is bait: it must still be there at the end, which shows that the closing prompt did
    // not read it.
    machine.keys_pressed.push_back('x');
    int code = run_as_program(machine, [](Runtime& runtime) {
        // A successful completion passes through end_on_failure() and the run goes on; the next
        // line hands it a failure and does not come back.
        runtime.program.end_on_failure(runtime.report.print_line("before"));
        runtime.program.end_on_failure(failing(condition::disk_not_ready));
        ADD_FAILURE() << "an untrapped condition must end the program";
    });
    EXPECT_EQ(code, 255);
    std::smatch match;
    // Cuts off the line printed first, so that the pattern has to match the error report and
    // nothing else.
    std::string after = machine.output.substr(std::string("before\r\n").size());
    ASSERT_TRUE(std::regex_match(after, match, error_report)) << machine.output;
    EXPECT_EQ(match[1], "Disk not ready");
    EXPECT_EQ(machine.key_waits, 0u); // no prompt when the output is redirected
    EXPECT_EQ(machine.keys_pressed.size(), 1u);
}

TEST(ErrorReport, TextsOfTheTableAndUnprintable) {
    struct Row {
        std::uint16_t number;
        const char* text;
    } rows[] = {
        {5, "Illegal function call"},   {6, "Overflow"},
        {7, "Out of memory"},           {11, "Division by zero"},
        {14, "Out of string space"},    {16, "String formula too complex"},
        {24, "Device timeout"},         {25, "Device fault"},
        {27, "Out of paper"},           {52, "Bad file name or number"},
        {53, "File not found"},         {55, "File already open"},
        {57, "Device I/O error"},       {62, "Input past end of file"},
        {64, "Bad file name"},          {67, "Too many files"},
        {68, "Device unavailable"},     {70, "Permission denied"},
        {71, "Disk not ready"},         {72, "Disk-media error"},
        {75, "Path/File access error"}, {76, "Path not found"},
        {1, "Unprintable error"},       {54, "Unprintable error"},
        {255, "Unprintable error"},
    };
    // Numbers without a text of their own, here 1, 54 and 255, share one fallback, so text() can
    // be called with a number outside the table.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(condition::text(row.number), row.text);
    }
}

TEST(ErrorReport, AddressIdentifiesTheCallingStatement) {
    // Runs the program once and returns the reported address as its two parts joined by a colon.
    // With 0 the first statement ends the run; with 1 it is skipped and the second one does. Both
    // raise the same condition, so the address is what tells them apart.
    auto address_of_run = [](int which) {
        SimMachine machine(test::redirected());
        run_as_program(machine, [which](Runtime& runtime) {
            if (which == 0) runtime.program.end_on_failure(failing(condition::file_not_found));
            runtime.program.end_on_failure(failing(condition::file_not_found));
        });
        std::smatch match;
        EXPECT_TRUE(std::regex_match(machine.output, match, error_report)) << machine.output;
        return match[2].str() + ":" + match[3].str();
    };
    EXPECT_NE(address_of_run(0), address_of_run(1));
    // Two separate runs through the same statement must agree, otherwise the difference found
    // above could be mere chance.
    EXPECT_EQ(address_of_run(1), address_of_run(1));
}

TEST(ErrorReport, ConsoleShowsTheClosingPromptAndWaitsForOneKey) {
    SimMachine machine;
    // Keys typed before the prompt must be thrown away, or they would answer it before the user
    // has read the report. The key in keys_pressed is the one that the wait receives.
    machine.typed_ahead = {'a', 'b'};
    machine.keys_pressed.push_back(' ');
    int code = run_as_program(machine, [](Runtime& runtime) {
        runtime.program.end_on_failure(failing(condition::illegal_function_call));
    });
    EXPECT_EQ(code, 255);
    std::string prompt = "\r\nPress any key to return to system";
    // Guards the subtraction below: the lengths are unsigned, so a shorter output would wrap round
    // to a huge count. The 2 is the line end after the prompt.
    ASSERT_GE(machine.direct_output.size(), prompt.size() + 2);
    std::string report =
        machine.direct_output.substr(0, machine.direct_output.size() - prompt.size() - 2);
    EXPECT_TRUE(std::regex_match(report, error_report)) << report;
    // Since the report was cut by the prompt's length, this shows that the prompt and its line end
    // are the very last output.
    EXPECT_EQ(machine.direct_output.substr(report.size()), prompt + "\r\n");
    EXPECT_EQ(machine.key_waits, 1u);
    EXPECT_TRUE(machine.typed_ahead.empty());
    // The keyboard is emptied before the wait and again after it.
    auto wait = std::find(machine.events.begin(), machine.events.end(), "flush_and_wait_for_key");
    // The next line reads the event after this one, so the search must have found something first.
    ASSERT_NE(wait, machine.events.end());
    EXPECT_EQ(*(wait + 1), "flush_keyboard");
    // The report opens with a line end, which moves its text from row 0 to row 1.
    EXPECT_NE(machine.row_text(1).find("Illegal function call"), std::string::npos);
}

TEST(ErrorReport, CursorStandsOnTheRowAfterTheReport) {
    // Here the report follows a printed line. That line's end leads to row 1 and the report's
    // opening one to row 2; 84 characters of text spill onto row 3, and the closing line end leads
    // to row 4. The prompt adds a line end to row 5 and one after its text, giving row 6.
    struct Row {
        const char* name;
        bool input_console;
        std::pair<std::uint8_t, std::uint8_t> cursor;
    } rows[] = {
        // A report line on row 0; the error report's line end, its text of more than 80
        // characters on rows 2 and 3, its line end; the prompt's line end, text and line end.
        {"without the key wait", false, {4, 0}},
        {"after the key wait", true, {6, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config;
        config.stdin_console = row.input_console;
        SimMachine machine(config);
        // Supplied in both rows, though the row with redirected input takes no key.
        machine.keys_pressed.push_back('k');
        EXPECT_EQ(run_as_program(machine,
                                 [](Runtime& runtime) {
                                     (void)runtime.report.print_line("Deleted:  A");
                                     runtime.program.end_on_failure(
                                         failing(condition::illegal_function_call));
                                 }),
                  255);
        EXPECT_EQ(machine.row_text(0), "Deleted:  A");
        EXPECT_NE(machine.row_text(2).find("Illegal function call"), std::string::npos);
        EXPECT_EQ(machine.cursor_position(0), row.cursor);
    }
}

TEST(ErrorReport, PromptOnlyWhenInputAndOutputAreBothTheConsole) {
    // Either redirection alone is enough to drop the prompt, while the exit code stays 255 in each
    // case.
    struct Row {
        const char* name;
        bool input_console;
        bool output_console;
        unsigned waits;
    } rows[] = {
        {"both console", true, true, 1},
        {"input redirected", false, true, 0},
        {"output redirected", true, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config;
        config.stdin_console = row.input_console;
        config.stdout_console = row.output_console;
        SimMachine machine(config);
        // A key is ready in each row, so a count of 0 comes from skipping the wait and not from
        // having no key.
        machine.keys_pressed.push_back('k');
        EXPECT_EQ(run_as_program(machine,
                                 [](Runtime& runtime) {
                                     runtime.program.end_on_failure(
                                         failing(condition::file_not_found));
                                 }),
                  255);
        EXPECT_EQ(machine.key_waits, row.waits);
    }
}

TEST(ErrorReport, DeviceFailingDuringTheReportStopsItForGood) {
    // The first byte, one in the message and one far into the line: the report has to stop
    // wherever the device gives up.
    for (unsigned failing_byte : {1u, 10u, 60u}) {
        SCOPED_TRACE(failing_byte);
        SimMachine machine(test::redirected());
        // The failure starts at the given call and lasts for 1000 calls, so a retry or a second
        // report would fail as well and show up in the call count.
        machine.fail(sim::Service::direct_console_output, failing_byte, sim::critical(0x09, true),
                     1000);
        int code = run_as_program(machine, [](Runtime& runtime) {
            runtime.program.end_on_failure(failing(condition::file_not_found));
        });
        EXPECT_EQ(code, 255);
        // The bytes before the failing one got through and nothing follows them: with 10 the
        // output holds 9 bytes.
        EXPECT_EQ(machine.output.size(), failing_byte - 1);
        // One attempt at the failing byte, never a second report.
        EXPECT_EQ(machine.calls(sim::Service::direct_console_output), failing_byte);
    }
}

TEST(ErrorReport, DeviceFailingDuringThePromptSkipsTheWait) {
    SimMachine machine;
    // The report is 2 + 14 + ... bytes; fail the first byte of the prompt's text.
    std::string report_text =
        "\r\nFile not found in line No line number in module TIDYRUN  at address 0000:0000\r\n";
    // The report has 77 characters between two line ends, 81 bytes in all. The prompt's own line
    // end is bytes 82 and 83, so the failure hits byte 84, the first letter of its text.
    machine.fail(sim::Service::direct_console_output, static_cast<unsigned>(report_text.size()) + 3,
                 sim::critical(0x02, true), 1000);
    int code = run_as_program(machine, [](Runtime& runtime) {
        runtime.program.end_on_failure(failing(condition::file_not_found));
    });
    EXPECT_EQ(code, 255);
    // A user who cannot see the prompt must not be kept waiting for a key.
    EXPECT_EQ(machine.key_waits, 0u);
}

TEST(Trap, ConditionEntersTheArmedTrapAndResumeClearsIt) {
    SimMachine machine(test::redirected());
    int code = run_as_program(machine, [](Runtime& runtime) {
        Program& program = runtime.program;
        EXPECT_EQ(program.error_number(), 0);
        // Arming once is enough: the second condition below is trapped without arming again,
        // because leave_trap() clears the error number but leaves the trap armed.
        program.arm_trap();
        EXPECT_TRUE(program.trapped(failing(condition::file_not_found)));
        EXPECT_EQ(program.error_number(), condition::file_not_found);
        EXPECT_TRUE(program.in_trap());
        program.leave_trap();
        EXPECT_EQ(program.error_number(), 0);
        EXPECT_TRUE(program.trapped(failing(condition::path_file_access_error)));
        EXPECT_EQ(program.error_number(), condition::path_file_access_error);
        program.leave_trap();
        // A completion without a failure is not trapped, so callers can pass every result through
        // trapped() and branch on the answer.
        EXPECT_FALSE(program.trapped(Completion{}));
        // Without an argument the exit code is 0, even though two conditions were trapped on the
        // way.
        program.end_program();
    });
    EXPECT_EQ(code, 0);
    // Trapped conditions print no report.
    EXPECT_EQ(machine.output, "");
}

TEST(Trap, ConditionInsideTheTrapEndsTheProgramWhateverItsNumber) {
    // One number equal to the first condition and one that differs, so that neither a repeat nor a
    // new condition gets through.
    for (std::uint8_t second : {condition::file_not_found, condition::path_file_access_error}) {
        SimMachine machine(test::redirected());
        int code = run_as_program(machine, [second](Runtime& runtime) {
            runtime.program.arm_trap();
            // The trap is entered here and not left, so the next call meets a condition while
            // in_trap() holds. That call does not return, and the line after it is reached only if
            // the rule is broken.
            EXPECT_TRUE(runtime.program.trapped(failing(condition::file_not_found)));
            (void)runtime.program.trapped(failing(second));
            ADD_FAILURE() << "a condition in the trap is not trapped";
        });
        EXPECT_EQ(code, 255);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(machine.output, match, error_report));
        // The report names the second condition, not the one that entered the trap; the row with
        // the path/file error tells the two apart.
        EXPECT_EQ(match[1].str(), condition::text(second));
    }
}

TEST(Trap, AbandonedStatementReleasesItsTemporaries) {
    SimMachine machine(test::redirected());
    run_as_program(machine, [](Runtime& runtime) {
        runtime.program.arm_trap();
        // The work sits in a lambda so that its locals have a scope that ends with the failure.
        // Both strings are still alive when the condition is raised.
        auto statement = [&]() -> Completion {
            String a = TRY(runtime.strings.integer_text(1));
            String b = TRY(runtime.strings.integer_text(2));
            (void)a;
            (void)b;
            return raise_error(condition::file_not_found);
        };
        // The argument is evaluated before trapped() runs, so the lambda has returned and its
        // strings have been destroyed by the time the trap is entered. A count above 0 on the next
        // line would mean temporaries leaking with each trapped error.
        EXPECT_TRUE(runtime.program.trapped(statement()));
        EXPECT_EQ(runtime.strings.temporary_count(), 0);
        runtime.program.leave_trap();
        runtime.program.end_program(0);
    });
}

TEST(AssertionPointDeathTest, AFailureHasNoValue) {
    Result<int> failed = raise_error(condition::file_not_found);
    // The empty pattern matches whatever is written to the error stream, so what is checked is
    // that the process dies, not what it says. The next line asks the same of a Status built from
    // an Outcome given the number 7.
    EXPECT_DEATH((void)failed.value(), "");
    EXPECT_DEATH((void)Status(Outcome<std::uint16_t>(7)), "");
}

TEST(Termination, ExitCodeIsTheLowEightBits) {
    // 256 + 7 is 263, or 107h, whose low byte is 7. The value 255 shows that the whole byte is
    // kept.
    for (auto [given, expected] : {std::pair{0, 0}, {1, 1}, {255, 255}, {256 + 7, 7}}) {
        SimMachine machine(test::redirected());
        EXPECT_EQ(run_as_program(machine,
                                 [given](Runtime& runtime) { runtime.program.end_program(given); }),
                  expected);
    }
}

TEST(Termination, StartUpTakesOverAndTerminationGivesBack) {
    SimMachine::Config config = test::redirected();
    // Starts with break checking on, so that the 0 seen during the run and the 1 seen afterwards
    // are both real changes.
    config.break_checking = 1;
    SimMachine machine(config);
    // The vectors are read before the program starts; after start-up they would already hold the
    // program's own handlers.
    FarPointer divide = machine.vector_of(vector::divide_error);
    FarPointer overflow = machine.vector_of(vector::overflow);
    FarPointer critical = machine.vector_of(vector::critical_error);
    // These checks have to run inside the program, since the handlers are in place just between
    // start-up and termination.
    run_as_program(machine, [&](Runtime& runtime) {
        EXPECT_EQ(machine.break_state(), 0);
        EXPECT_EQ(machine.vector_of(vector::critical_error),
                  machine.handler_address(Handler::critical_error));
        EXPECT_EQ(machine.vector_of(vector::ctrl_c), machine.handler_address(Handler::ctrl_c));
        EXPECT_EQ(machine.vector_of(vector::divide_error),
                  machine.handler_address(Handler::divide_error));
        EXPECT_EQ(machine.vector_of(vector::overflow), machine.handler_address(Handler::overflow));
        runtime.program.end_program(0);
    });
    EXPECT_EQ(machine.break_state(), 1);
    EXPECT_EQ(machine.vector_of(vector::divide_error), divide);
    EXPECT_EQ(machine.vector_of(vector::overflow), overflow);
    EXPECT_EQ(machine.vector_of(vector::critical_error), critical);
    // Termination's order: break setting, then the vectors, then the end of the process.
    auto& events = machine.events;
    // Searches from the back to find the last time the setting was written, which belongs to
    // termination.
    auto restore_break = std::find(events.rbegin(), events.rend(), "set_break_checking 1");
    ASSERT_NE(restore_break, events.rend());
    // base() of a reverse iterator points one past its element, so the step back makes the tail
    // begin with the break setting itself.
    std::vector<std::string> tail(restore_break.base() - 1, events.end());
    // The list reaches to the last event, so an extra call anywhere in termination fails the test
    // too. Vector 36 is 24h, the critical-error vector.
    EXPECT_EQ(tail, (std::vector<std::string>{"set_break_checking 1", "set_interrupt_vector 0",
                                              "set_interrupt_vector 4", "set_interrupt_vector 36",
                                              "terminate 0"}));
}

TEST(Termination, DeviceFailingAtTheCommitOfTheReportIsReportedOnce) {
    const std::string before = "Deleted:  A.TXT\r\n";
    // A commit failure at a clean end becomes a condition itself: it is reported and turns exit
    // code 0 into 255. If the program is already ending by a condition, that condition stays the
    // one reported. In neither case may a failing commit start another report.
    struct Row {
        const char* name;
        bool untrapped_condition; ///< the program ends by a condition rather than cleanly
        unsigned failing_commits;
        int exit_code;
        const char* reported; ///< the one error report's text
    } rows[] = {
        {"clean end, the commit fails", false, 1, 255, "Device I/O error"},
        {"clean end, the commit of the error report fails too", false, 2, 255, "Device I/O error"},
        {"clean end, a commit that goes through", false, 0, 0, nullptr},
        {"end by a condition: the failure only stops its report", true, 1, 255, "Disk not ready"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine machine(test::redirected());
        // With a count of 0 nothing is armed, which gives the row for an undisturbed end.
        if (row.failing_commits > 0)
            machine.fail(sim::Service::commit_standard_output, 1, sim::critical(0x0C, true, 0x1F),
                         row.failing_commits);
        int code = run_as_program(machine, [&](Runtime& runtime) {
            runtime.program.end_on_failure(runtime.report.print_line("Deleted:  A.TXT"));
            if (row.untrapped_condition)
                runtime.program.end_on_failure(failing(condition::disk_not_ready));
            // Reached by the clean rows; in the last row the line above has already ended the
            // program.
            runtime.program.end_program(0);
        });
        EXPECT_EQ(code, row.exit_code);
        // Must hold before the next line, because substr() throws when its start lies beyond the
        // end of the string.
        ASSERT_EQ(machine.output.substr(0, before.size()), before);
        std::string after = machine.output.substr(before.size());
        // A null text means that no report is expected, so the row ends here, before the pattern
        // and the comparison that need one.
        if (row.reported == nullptr) {
            EXPECT_EQ(after, "");
            continue;
        }
        std::smatch match;
        // The pattern has to cover all the remaining output, so a second report would make the
        // match fail.
        ASSERT_TRUE(std::regex_match(after, match, error_report)) << machine.output;
        EXPECT_EQ(match[1].str(), row.reported);
    }
}

TEST(CriticalErrors, TableRowByRow) {
    // The error's fields are the driver's error code, whether a character device failed, and the
    // extended error code. Codes 20h and 21h win over the driver's code: 02h on a disk is 71, but
    // with 21h it gives 70. On DOS 2 the extended code is ignored, so 0Ch with 20h stays 57. The
    // device flag decides between 24 and 71 for code 02h, and between 57 and 72 for 07h.
    struct Row {
        const char* name;
        DosVersion version;
        CriticalError error;
        std::uint8_t condition;
        unsigned disk_resets;
    } rows[] = {
        {"sharing violation on DOS 3", {3, 30}, {0x0C, false, 0x20}, 70, 0},
        {"lock violation on DOS 6", {6, 22}, {0x02, false, 0x21}, 70, 0},
        {"sharing code on DOS 2 is not asked", {2, 10}, {0x0C, false, 0x20}, 57, 0},
        {"write-protected, disk reset first", {6, 22}, {0x00, false, 0x13}, 70, 1},
        {"write-protected on DOS 2", {2, 10}, {0x00, false, 0}, 70, 1},
        {"unknown unit", {6, 22}, {0x01, false, 0}, 68, 0},
        {"printer out of paper", {6, 22}, {0x09, true, 0}, 27, 0},
        {"write fault", {6, 22}, {0x0A, true, 0}, 25, 0},
        {"not ready, character device", {6, 22}, {0x02, true, 0}, 24, 0},
        {"not ready, disk", {6, 22}, {0x02, false, 0}, 71, 0},
        {"unknown media, disk", {6, 22}, {0x07, false, 0}, 72, 0},
        {"unknown media, character device", {6, 22}, {0x07, true, 0}, 57, 0},
        {"general failure", {6, 22}, {0x0C, false, 0}, 57, 0},
        {"sector not found", {6, 22}, {0x08, false, 0}, 57, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config;
        config.version = row.version;
        SimMachine machine(config);
        // The translation also acts on the machine: write protection resets the disk. The new
        // machine in each row lets the count below show that row's resets alone.
        EXPECT_EQ(raise_critical(machine, row.error).condition, row.condition);
        EXPECT_EQ(machine.disk_resets, row.disk_resets);
    }
}

} // namespace
} // namespace tidyrun
