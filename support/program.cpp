#include "support/program.hpp"

#include "support/critical_errors.hpp"
#include "support/takeover.hpp"

namespace tidyrun {

namespace {
constexpr std::string_view line_end = "\r\n";
constexpr std::string_view prompt = "Press any key to return to system";
/// A host's exit code for a run whose report lost bytes, where no higher one applies.
constexpr std::uint8_t exit_after_lost_report = 3;

/// The short pause before the closing prompt waits: a busy loop of 200 x 1000 steps.
void pause_before_prompt() {
    for (int pass = 0; pass < 200; ++pass)
        for (int step = 0; step < 1000; ++step) __asm__ volatile("");
}
} // namespace

void Program::start_up() {
    report_.start_up();
    take_over(machine_, taken_over_);
    error_number_ = 0;
    trap_armed_ = false;
    in_trap_ = false;
    exit_code_ = 0;
    trap_dispatch_ = true;
}

void Program::end_on_failure(Completion statement, std::source_location at) {
    if (statement) return;
    std::uint8_t condition = statement.failure().condition;
    error_number_ = condition;
    strings_.release_temporaries();
    end_by_condition(condition, machine_.code_address(__builtin_return_address(0), at.line()));
}

bool Program::trapped(Completion statement, std::source_location at) {
    if (statement) return false;
    std::uint8_t condition = statement.failure().condition;
    CodeAddress address = machine_.code_address(__builtin_return_address(0), at.line());
    error_number_ = condition;
    // The statement is abandoned with whatever temporaries it made.
    strings_.release_temporaries();
    if (trap_dispatch_ && trap_armed_ && !in_trap_) {
        in_trap_ = true;
        return true;
    }
    end_by_condition(condition, address);
}

void Program::arm_trap() {
    trap_armed_ = true;
    error_number_ = 0;
}

void Program::leave_trap() {
    error_number_ = 0;
    in_trap_ = false;
    strings_.release_temporaries();
}

void Program::end_program(std::source_location at) {
    CodeAddress address = machine_.code_address(__builtin_return_address(0), at.line());
    error_number_ = 0;
    terminate_program(address);
}

void Program::end_program(int code, std::source_location at) {
    CodeAddress address = machine_.code_address(__builtin_return_address(0), at.line());
    exit_code_ = static_cast<std::uint8_t>(code & 0xFF);
    error_number_ = 0;
    terminate_program(address);
}

void Program::end_by_condition(std::uint8_t condition, CodeAddress at) {
    exit_code_ = exit_after_error;
    error_number_ = condition;
    trap_dispatch_ = false;
    write_error_report(condition, at);
    terminate_program(at);
}

void Program::terminate_program(CodeAddress at) {
    trap_dispatch_ = false;
    close_channels(at);
    commit_report(at);
    if constexpr (host_conventions_built) tell_lost_report();
    if (error_number_ != 0 && report_.console_input() && report_.console_output()) closing_prompt();
    report_.hand_back();
    give_back(machine_, taken_over_);
    machine_.terminate(exit_code_);
    __builtin_unreachable(); // terminate never returns on any machine
}

void Program::close_channels(CodeAddress at) {
    // A close that fails here is reported like any other condition that ends the program;
    // the channel counts as closed, so this ends.
    for (;;) {
        Completion closed = channels_.close_next_open();
        if (closed) {
            if (!channels_.any_open()) return;
            continue;
        }
        exit_code_ = exit_after_error;
        error_number_ = closed.failure().condition;
        strings_.release_temporaries();
        write_error_report(closed.failure().condition, at);
    }
}

void Program::commit_report(CodeAddress at) {
    // The last of a held-back report goes out here, while a device that fails can still be
    // reported as one that fails at a print. Once an error report has been written, a
    // failure only stops it: the report is never started again.
    HostActions* host = host_.actions();
    if (host == nullptr) return;
    Status committed = host->commit_standard_output();
    if (!committed.is_critical() || error_number_ != 0) return;
    Failure failure = raise_critical(machine_, committed.critical_error());
    exit_code_ = exit_after_error;
    error_number_ = failure.condition;
    write_error_report(failure.condition, at);
    (void)host->commit_standard_output();
}

void Program::tell_lost_report() {
    HostActions* host = host_.actions();
    if (!report_loss_counted_ || host == nullptr || !host_.conventions().report_loss_told) return;
    std::string_view reason = host->standard_output_loss();
    if (reason.empty()) return;
    Diagnostics(host_).report_lost(reason);
    if (exit_code_ < exit_after_lost_report) exit_code_ = exit_after_lost_report;
}

bool Program::write_direct(std::string_view text) {
    report_.note_dos_output();
    return tidyrun::write_direct(machine_, text);
}

bool Program::write_error_report(std::uint8_t condition, CodeAddress at) {
    report_.note_dos_output();
    // A device that fails part way stops the report; it is never started again. Output
    // that has lost the report's bytes would lose these too.
    bool written = false;
    if constexpr (host_conventions_built)
        written = !report_.lost() &&
                  tidyrun::write_error_report(machine_, condition, at, report_.line_end_text());
    else
        written = !report_.lost() && tidyrun::write_error_report(machine_, condition, at);
    Diagnostics(host_).copy_of_error_report(condition, at);
    return written;
}

void Program::closing_prompt() {
    if (!write_direct(line_end) || !write_direct(prompt)) return;
    pause_before_prompt();
    (void)machine_.flush_and_wait_for_key();
    machine_.flush_keyboard();
    (void)write_direct(line_end);
}

} // namespace tidyrun
