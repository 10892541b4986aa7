#include "app/entry.hpp"

#include "app/deletion_run.hpp"
#include "app/dry_run.hpp"
#include "app/host_arguments.hpp"
#include "support/runtime.hpp"

namespace tidyrun {

namespace {

constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t light_cyan = 11;
constexpr std::uint8_t light_grey = 7;

constexpr std::string_view usage_request = "/?";

constexpr std::string_view title = "TIDYRUN  ver 1.01   (C) 2026 The TIDYRUN Authors.";
constexpr std::string_view rule = "-------------------------------------------------";
constexpr std::string_view usage_lines[] = {
    "Deletes all files specified in FILELIST.",
    "Redirect output to a file for a report.",
    "",
    "Usage:   TIDYRUN              - report to screen.",
    "         TIDYRUN  >report     - report to a file.",
};
static_assert(title.size() == 49 && rule.size() == title.size());
// Offsets 20 and 13 are where "(C)" begins in the two texts, so changing the width of either
// version part means adjusting them.
static_assert(title.substr(20) == version_line.substr(13), "one maker's notice");

/// The usage screen, then the hosted options where the host's help option asked for it.
[[noreturn]] void usage_screen(Runtime& runtime, bool with_host_options) {
    Program& program = runtime.program;
    Report& report = runtime.report;
    program.end_on_failure(report.print_line(""));
    program.end_on_failure(report.set_colour(light_cyan));
    program.end_on_failure(report.print_line(title));
    // Set back before the rule is printed, so that only the title is light cyan.
    program.end_on_failure(report.set_colour(light_grey));
    program.end_on_failure(report.print_line(rule));
    for (std::string_view line : usage_lines) program.end_on_failure(report.print_line(line));
    if constexpr (host_conventions_built)
        if (with_host_options)
            for (std::string_view line : host_option_lines)
                program.end_on_failure(report.print_line(line));
    program.end_program(0);
}

} // namespace

// Only leading blanks are dropped: " /?" followed by CR gives "/?", but "/? " keeps its last blank
// and does not equal the usage request. Bytes past the 128th kept are cut off without an error.
Result<String> command_tail(StringSpace& strings, std::span<const std::uint8_t> dos_tail) {
    std::uint8_t copy[128];
    std::size_t length = 0;
    std::size_t at = 0;
    while (at < dos_tail.size() && dos_tail[at] == blank) ++at;
    for (; at < dos_tail.size() && length < sizeof copy; ++at) {
        std::uint8_t byte = dos_tail[at];
        if (byte == carriage_return || byte == 0) break;
        copy[length++] =
            (byte >= 'a' && byte <= 'z') ? static_cast<std::uint8_t>(byte - 0x20) : byte;
    }
    return strings.make(std::span<const std::uint8_t>(copy, length));
}

void run_program(Machine& machine) {
    Runtime runtime(machine);
    HostArguments host{};
    if constexpr (host_conventions_built) {
        host = runtime.host.conventions().arguments;
        answer_version_request(machine, runtime.host);
    }
    runtime.program.start_up();

    Result<String> tail = command_tail(runtime.strings, machine.command_tail());
    runtime.program.end_on_failure(completion_of(tail));
    bool usage = runtime.strings.equal(tail.value(), usage_request);
    bool blank = runtime.strings.length(tail.value()) == 0;
    runtime.strings.release(tail.value());
    if (usage) usage_screen(runtime, host.request == HostRequest::help);
    if constexpr (host_conventions_built) {
        if (host.request == HostRequest::dry_run) dry_run(runtime);
        refuse_other_tails(runtime, host, blank);
    }
    deletion_run(runtime);
}

} // namespace tidyrun
