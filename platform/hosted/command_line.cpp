#include "platform/hosted/command_line.hpp"

#include <string_view>

namespace tidyrun::hosted {

namespace {
constexpr std::uint8_t carriage_return = 0x0D;

/// The request of a hosted option given alone; none for anything else.
HostRequest request_of(std::span<const char* const> arguments) {
    if (arguments.size() != 1) return HostRequest::command_tail;
    std::string_view only = arguments[0];
    if (only == "-h" || only == "--help") return HostRequest::help;
    if (only == "--version") return HostRequest::version;
    if (only == "-n" || only == "--dry-run") return HostRequest::dry_run;
    return HostRequest::command_tail;
}
} // namespace

std::vector<std::uint8_t> command_tail_for(std::span<const char* const> arguments) {
    static const char* const usage_request[] = {"/?"};
    if (request_of(arguments) == HostRequest::help) arguments = usage_request;
    std::vector<std::uint8_t> tail;
    for (const char* argument : arguments) {
        tail.push_back(' ');
        for (const char* at = argument; *at != '\0'; ++at)
            tail.push_back(static_cast<std::uint8_t>(*at));
    }
    if (tail.size() > longest_command_tail) tail.resize(longest_command_tail);
    tail.push_back(carriage_return);
    return tail;
}

CommandLine dos_command_line(std::span<const std::uint8_t> tail_text) {
    CommandLine line;
    line.tail.assign(tail_text.begin(), tail_text.end());
    line.tail.push_back(carriage_return);
    return line;
}

CommandLine hosted_command_line(std::span<const char* const> arguments) {
    CommandLine line;
    line.tail = command_tail_for(arguments);
    line.request = request_of(arguments);
    line.refuses_other_tails = true;
    if (!arguments.empty()) line.first_argument = arguments[0];
    return line;
}

} // namespace tidyrun::hosted
