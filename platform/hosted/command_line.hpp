// The command line of a hosted program: what its arguments ask for of the host's own
// options, and the command tail of the program segment prefix as DOS would have passed it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_actions.hpp"
#include "platform/machine.hpp"

namespace tidyrun::hosted {

/// The most characters DOS puts in a command tail before its carriage return.
inline constexpr std::size_t longest_command_tail = 126;

/// The tail for the arguments after the program name: a blank followed by the arguments
/// joined by single blanks, cut at 126 bytes, then CR (0Dh); no arguments give the CR
/// alone. A single argument "--help" or "-h" gives " /?", the usage request, which is how a
/// Linux user asks for the usage screen.
std::vector<std::uint8_t> command_tail_for(std::span<const char* const> arguments);

/// What a hosted machine was started with.
struct CommandLine {
    std::vector<std::uint8_t> tail; ///< up to and including its CR
    HostRequest request = HostRequest::command_tail;
    /// Whether the host refuses a tail that is neither the usage request, empty nor blanks.
    bool refuses_other_tails = false;
    std::string first_argument; ///< as given; empty without arguments
};

/// The command line of a DOS program: the tail alone (text, then CR), which decides.
CommandLine dos_command_line(std::span<const std::uint8_t> tail_text);

/// The command line of the hosted program: a single "-h" or "--help" asks for help,
/// "--version" for the version line, "-n" or "--dry-run" for the dry run; whatever the
/// request, the tail is command_tail_for(arguments), and tails other than the usage request
/// and blanks are refused.
CommandLine hosted_command_line(std::span<const char* const> arguments);

/// The command line of the Windows program, from the raw line Windows gives: the program
/// name ends at the first blank or tab outside double quotes, and the tail is the rest as
/// typed (its leading blanks kept), cut at 126 bytes, then CR. An option is alone when the
/// rest, without the blanks and tabs around it, is the option itself: then it asks as on
/// Linux, and "-h" or "--help" gives the tail " /?". Other tails but the usage request and
/// blanks are refused; the first argument is the rest's first, split as the C runtime
/// splits a command line (quotes taken away, backslashes before a quote halved). A '/'
/// right after the program's file name (TIDYRUN/?) starts the rest, as cmd reads it. The
/// Windows spellings alone, in any case: /?, /h and /help, quoted or not, give the tail
/// " /?"; /n asks for the dry run. Arguments that are all empty or blank ("") give a tail
/// of blanks, so they run as none do.
CommandLine windows_command_line(std::string_view raw);

} // namespace tidyrun::hosted
