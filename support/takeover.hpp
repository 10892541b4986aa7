// What the program takes over from DOS at start-up and gives back at its end: the
// divide-error, overflow and critical-error vectors and Ctrl-Break checking.
#pragma once

#include "platform/machine.hpp"

namespace tidyrun {

/// Saves the three vectors in `saved` and names it to the machine (note_taken_over),
/// installs the machine's handlers for them, points Ctrl-C at the machine's handler that
/// does nothing, then saves Ctrl-Break checking in `saved` and switches it off. DOS gives
/// the Ctrl-C vector back itself when the process ends. `saved` must outlive the program.
void take_over(Machine& machine, TakenOver& saved);

/// Gives back Ctrl-Break checking, then the divide-error, overflow and critical-error
/// vectors, as `saved` holds them.
void give_back(Machine& machine, const TakenOver& saved);

} // namespace tidyrun
