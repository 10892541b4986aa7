/*
 * Turns three forms of command line into one CommandLine: a ready DOS tail, an argument array, and
 * the raw line Windows gives. The two hosted forms share request_of, so an option means the same
 * in both, and both have the help option rewritten to the DOS usage request by command_tail_for.
 * The tail is cut to the DOS limit, while the first argument is taken from the uncut input. The
 * DOS form leaves the request at its default, and its tail alone decides.
 */
#include "platform/hosted/command_line.hpp"

#include <algorithm>
#include <string_view>

namespace tidyrun::hosted {

namespace {
constexpr std::uint8_t carriage_return = 0x0D;

/// The request of a hosted option given alone; none for anything else.
HostRequest request_of(std::span<const char* const> arguments) {
    // An option counts only when it stands alone: "-n" with a second argument is passed on as an
    // ordinary tail.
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
    // Cut before the CR is added, so the CR always survives and the result is at most 127 bytes.
    if (tail.size() > longest_command_tail) tail.resize(longest_command_tail);
    tail.push_back(carriage_return);
    return tail;
}

// The text is taken as it is: no blank is put in front and nothing is cut.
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
    // Keeps what the user typed: for "--help" this is "--help", although the tail reads " /?".
    if (!arguments.empty()) line.first_argument = arguments[0];
    return line;
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

/// The first argument of a command line's rest, as the C runtime splits it.
std::string first_argument_of(std::string_view rest) {
    std::size_t at = 0;
    while (at < rest.size() && is_blank(rest[at])) ++at;
    std::string argument;
    bool quoted = false;
    while (at < rest.size() && (quoted || !is_blank(rest[at]))) {
        // A run of backslashes is counted before it is copied, because its meaning depends on
        // whether a quote follows.
        std::size_t backslashes = 0;
        while (at < rest.size() && rest[at] == '\\') ++backslashes, ++at;
        if (at < rest.size() && rest[at] == '"') {
            // Two backslashes and a quote give one backslash and switch quoting; three and a quote
            // give one backslash and a literal quote.
            argument.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                argument.push_back('"');
            } else if (quoted && at + 1 < rest.size() && rest[at + 1] == '"') {
                argument.push_back('"'); // "" inside quotes is a quote
                ++at;
            } else {
                quoted = !quoted;
            }
            ++at;
            continue;
        }
        // Without a quote after them backslashes are literal, as in C:\dir. The next character is
        // tested again, since a blank outside quotes ends the argument.
        argument.append(backslashes, '\\');
        if (at < rest.size() && (quoted || !is_blank(rest[at]))) argument.push_back(rest[at++]);
    }
    return argument;
}

} // namespace

CommandLine windows_command_line(std::string_view raw) {
    std::size_t end = 0;
    // For "C:\My Files\t.exe" -n with the name in quotes, the blank inside them is passed over and
    // the rest is " -n". Backslashes have no special meaning in this scan.
    for (bool quoted = false; end < raw.size() && (quoted || !is_blank(raw[end])); ++end)
        if (raw[end] == '"') quoted = !quoted;
    std::string_view rest = raw.substr(end);
    std::string_view alone = rest;
    while (!alone.empty() && is_blank(alone.front())) alone.remove_prefix(1);
    while (!alone.empty() && is_blank(alone.back())) alone.remove_suffix(1);
    // request_of takes C strings and a view has no terminating zero, so the text is copied; only
    // points into this copy.
    std::string option(alone);
    const char* only[] = {option.c_str()};
    HostRequest request =
        alone.empty() ? HostRequest::command_tail : request_of(std::span<const char* const>(only));

    CommandLine line;
    if (request == HostRequest::help) {
        line.tail = command_tail_for(std::span<const char* const>(only));
    } else {
        // Unlike the argument array, the raw rest keeps its own spacing and quotes.
        line.tail.assign(rest.begin(), rest.begin() + std::min(rest.size(), longest_command_tail));
        line.tail.push_back(carriage_return);
    }
    line.request = request;
    line.refuses_other_tails = true;
    line.first_argument = first_argument_of(rest);
    return line;
}

} // namespace tidyrun::hosted
