// The command line as DOS would have passed it: the command tail of the program segment
// prefix.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tidyrun::hosted {

/// The most characters DOS puts in a command tail before its carriage return.
inline constexpr std::size_t longest_command_tail = 126;

/// The tail for the arguments after the program name: a blank followed by the arguments
/// joined by single blanks, cut at 126 bytes, then CR (0Dh); no arguments give the CR
/// alone. A single argument "--help" or "-h" gives " /?", the usage request, which is how a
/// Linux user asks for the usage screen.
std::vector<std::uint8_t> command_tail_for(std::span<const char* const> arguments);

} // namespace tidyrun::hosted
