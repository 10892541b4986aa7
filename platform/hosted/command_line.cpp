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

namespace {

/// Whether text is word in any case of its ASCII letters.
bool same_ignoring_case(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

/// Where the program name of a raw command line ends: at the first blank or tab outside
/// double quotes, or at a '/' right after the program's own file name (TIDYRUN/?), as cmd
/// reads a switch there.
std::size_t program_name_end(std::string_view raw) {
    std::size_t end = 0;
    std::string unquoted;
    for (bool quoted = false; end < raw.size() && (quoted || !is_blank(raw[end])); ++end) {
        char c = raw[end];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == '/' && !quoted) {
            std::size_t last = unquoted.find_last_of("\\/:");
            std::string_view file =
                std::string_view(unquoted).substr(last == std::string::npos ? 0 : last + 1);
            if (same_ignoring_case(file, "tidyrun") || same_ignoring_case(file, "tidyrun.exe"))
                return end;
        }
        unquoted.push_back(c);
    }
    return end;
}

/// The arguments of a command line's rest, split as the C runtime splits them; quoted
/// tells for each whether a double quote was part of it.
struct SplitArgument {
    std::string text;
    bool quoted = false;
};
std::vector<SplitArgument> split_arguments(std::string_view rest) {
    std::vector<SplitArgument> arguments;
    std::size_t at = 0;
    while (true) {
        while (at < rest.size() && is_blank(rest[at])) ++at;
        if (at == rest.size()) return arguments;
        std::size_t start = at;
        while (at < rest.size()) {
            bool quoted = false;
            for (std::size_t i = start; i < at; ++i)
                if (rest[i] == '"') quoted = !quoted;
            if (!quoted && is_blank(rest[at])) break;
            ++at;
        }
        std::string_view raw = rest.substr(start, at - start);
        arguments.push_back({first_argument_of(raw), raw.find('"') != std::string_view::npos});
    }
}

/// The Windows spellings of the host's requests, given as the only argument: /?, /h and
/// /help (quoted or not, any case) the usage request; /n, unquoted, the dry run.
enum class WindowsSpelling : std::uint8_t { none, usage, dry_run };
WindowsSpelling windows_spelling(const SplitArgument& only) {
    if (same_ignoring_case(only.text, "/?") || same_ignoring_case(only.text, "/h") ||
        same_ignoring_case(only.text, "/help"))
        return WindowsSpelling::usage;
    if (!only.quoted && same_ignoring_case(only.text, "/n")) return WindowsSpelling::dry_run;
    return WindowsSpelling::none;
}

bool all_blank(const std::vector<SplitArgument>& arguments) {
    return std::all_of(arguments.begin(), arguments.end(), [](const SplitArgument& argument) {
        return argument.text.find_first_not_of(" \t") == std::string::npos;
    });
}

} // namespace

CommandLine windows_command_line(std::string_view raw) {
    std::string_view rest = raw.substr(program_name_end(raw));
    std::string_view alone = rest;
    while (!alone.empty() && is_blank(alone.front())) alone.remove_prefix(1);
    while (!alone.empty() && is_blank(alone.back())) alone.remove_suffix(1);
    std::string option(alone);
    const char* only[] = {option.c_str()};
    HostRequest request =
        alone.empty() ? HostRequest::command_tail : request_of(std::span<const char* const>(only));
    std::vector<SplitArgument> arguments = split_arguments(rest);
    WindowsSpelling spelling =
        arguments.size() == 1 ? windows_spelling(arguments[0]) : WindowsSpelling::none;
    if (spelling == WindowsSpelling::dry_run) request = HostRequest::dry_run;

    CommandLine line;
    bool typed_usage_request =
        spelling == WindowsSpelling::usage && !arguments[0].quoted && arguments[0].text == "/?";
    if (request == HostRequest::help ||
        (spelling == WindowsSpelling::usage && !typed_usage_request)) {
        static const char* const usage_request[] = {"/?"};
        line.tail = command_tail_for(usage_request);
    } else if (!arguments.empty() && all_blank(arguments)) {
        // Empty and blank arguments ("", " ") run as none do, as on Linux: the tail is blanks.
        line.tail.assign(std::min(rest.size(), longest_command_tail), ' ');
        line.tail.push_back(carriage_return);
    } else {
        line.tail.assign(rest.begin(), rest.begin() + std::min(rest.size(), longest_command_tail));
        line.tail.push_back(carriage_return);
    }
    line.request = request;
    line.refuses_other_tails = true;
    line.first_argument = first_argument_of(rest);
    return line;
}

} // namespace tidyrun::hosted
