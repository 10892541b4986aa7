#include "platform/hosted/command_line.hpp"

#include <string_view>

namespace tidyrun::hosted {

namespace {
constexpr std::uint8_t carriage_return = 0x0D;

bool is_help_request(std::span<const char* const> arguments) {
    if (arguments.size() != 1) return false;
    std::string_view only = arguments[0];
    return only == "--help" || only == "-h";
}
} // namespace

std::vector<std::uint8_t> command_tail_for(std::span<const char* const> arguments) {
    static const char* const usage_request[] = {"/?"};
    if (is_help_request(arguments)) arguments = usage_request;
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

} // namespace tidyrun::hosted
