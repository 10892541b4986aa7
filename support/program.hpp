// The error model and the way out: the error state, the trap of the program's own logic,
// the error report with its closing prompt, start-up and termination.
#pragma once

#include <cstdint>
#include <source_location>

#include "base/result.hpp"
#include "platform/machine.hpp"
#include "support/channels.hpp"
#include "support/diagnostics.hpp"
#include "support/error_report.hpp"
#include "support/report.hpp"
#include "support/strings.hpp"
#include "support/takeover.hpp"

namespace tidyrun {

class Program {
  public:
    Program(Machine& machine, const Host& host, StringSpace& strings, Report& report,
            Channels& channels)
        : machine_(machine), host_(host), strings_(strings), report_(report), channels_(channels) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// Start-up, before the program's own code: the report's screen and output mode, the
    /// critical-error, divide-error and overflow vectors taken over, Ctrl-C pointed at a
    /// handler that does nothing, Ctrl-Break checking saved and switched off.
    void start_up();

    /// Ends one statement of the program's own code that the trap never takes: before the
    /// trap is armed, inside the trap, or where the run cannot get past a failure. Returns
    /// when the statement completed; a condition ends the program with the error report and
    /// exit code 255.
    [[gnu::noinline]] void
    end_on_failure(Completion statement, std::source_location at = std::source_location::current());
    /// Ends one statement that the armed trap takes. True when the statement failed and its
    /// condition entered the trap: the caller runs its trap, which ends with leave_trap().
    /// False when the statement completed. A condition that finds the trap not armed, or
    /// already running, ends the program as in end_on_failure.
    [[nodiscard, gnu::noinline]] bool
    trapped(Completion statement, std::source_location at = std::source_location::current());

    /// Arms the trap and sets the error number to 0.
    void arm_trap();
    /// The number of the condition that entered the trap; 0 at every other moment.
    std::uint16_t error_number() const { return error_number_; }
    bool in_trap() const { return in_trap_; }
    /// Leaves the trap: the error number becomes 0 and the trap's temporaries are released;
    /// the caller goes on at the statement it resumes at.
    void leave_trap();

    /// From now on, where the host tells a lost report (report_loss_told), the program's end
    /// says once on standard error that the report lost bytes and why, and its exit code
    /// is at least 3. The deletion run's report is what the user keeps; other output (the
    /// usage screen) keeps its exit code.
    void count_report_loss() { report_loss_counted_ = true; }

    /// Ends the program with the current exit code, or with the low 8 bits of code.
    [[noreturn, gnu::noinline]] void
    end_program(std::source_location at = std::source_location::current());
    [[noreturn, gnu::noinline]] void
    end_program(int code, std::source_location at = std::source_location::current());

  private:
    [[noreturn]] void end_by_condition(std::uint8_t condition, CodeAddress at);
    [[noreturn]] void terminate_program(CodeAddress at);
    void close_channels(CodeAddress at);
    /// Has the machine write out the report output it holds back.
    void commit_report(CodeAddress at);
    /// Writes the error report through direct console output, and its copy on standard
    /// error where that is elsewhere; false once the device failed.
    bool write_error_report(std::uint8_t condition, CodeAddress at);
    void closing_prompt();
    /// At the end: a lost report on standard error, and exit code 3 where it is lower.
    void tell_lost_report();
    bool write_direct(std::string_view text);

    Machine& machine_;
    const Host& host_;
    StringSpace& strings_;
    Report& report_;
    Channels& channels_;

    std::uint16_t error_number_ = 0;
    bool trap_armed_ = false;
    bool in_trap_ = false;
    bool trap_dispatch_ = false;
    bool report_loss_counted_ = false;
    std::uint8_t exit_code_ = 0;
    TakenOver taken_over_{};
};

} // namespace tidyrun
