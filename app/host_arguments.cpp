#include "app/host_arguments.hpp"

#include <cstddef>

namespace tidyrun {

namespace {
constexpr std::string_view refusal_start = "tidyrun: unrecognised argument '";
constexpr std::string_view refusal_end = "'";
constexpr std::string_view cut_mark = "...";
constexpr std::string_view help_hint = "Try 'tidyrun --help'.";
/// The most bytes of the argument the refusal shows; a longer one ends in "...".
constexpr std::size_t longest_shown_argument = 1024;

/// Appends text at line[length], which has room for it.
void append(char* line, std::size_t& length, std::string_view text) {
    for (char byte : text) line[length++] = byte;
}
} // namespace

void answer_version_request(Machine& machine, const HostArguments& host) {
    if (host.request != HostRequest::version) return;
    // Nothing is taken over yet, so there is nothing to give back.
    machine.write_host_output(version_line);
    machine.terminate(0);
}

void refuse_other_tails(Runtime& runtime, const HostArguments& host, bool blank_tail) {
    if (!host.refuses_other_tails || blank_tail) return;
    char line[refusal_start.size() + longest_shown_argument + cut_mark.size() + refusal_end.size()];
    std::size_t length = 0;
    append(line, length, refusal_start);
    std::string_view argument = host.first_argument;
    append(line, length, argument.substr(0, longest_shown_argument));
    if (argument.size() > longest_shown_argument) append(line, length, cut_mark);
    append(line, length, refusal_end);
    runtime.machine.write_diagnostic(std::string_view(line, length));
    runtime.machine.write_diagnostic(help_hint);
    runtime.program.end_program(exit_after_refusal);
}

} // namespace tidyrun
