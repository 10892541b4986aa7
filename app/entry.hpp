// The program's own logic begins here: the command tail decides between the usage screen
// and the deletion run.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.hpp"
#include "support/strings.hpp"

namespace tidyrun {

/// The command tail from its first byte that is not a blank up to the first CR or NUL, with
/// a to z made upper case; a new temporary. Fails with 14 without string room.
Result<String> command_tail(StringSpace& strings, std::span<const std::uint8_t> dos_tail);

/// Starts the program on the machine: start-up, then the program's own code. Ends through
/// the machine's terminate.
[[noreturn]] void run_program(Machine& machine);

} // namespace tidyrun
