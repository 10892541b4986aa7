// What the program takes over from DOS at start-up and gives back at its end: the
// divide-error, overflow and critical-error vectors and Ctrl-Break checking.
#pragma once

#include "platform/machine.hpp"

namespace tidyrun {

/// What start-up found before it took the vectors and Ctrl-Break checking over: what the end
/// of the program gives back.
struct TakenOver {
    FarPointer divide_error{};
    FarPointer overflow{};
    FarPointer critical_error{};
    std::uint8_t break_checking = 0;
};

/// Saves the three vectors in `saved`, names the machine how a fault ends the program
/// (note_fault_ending: the error report, then what `saved` holds given back), installs the
/// machine's handlers for them, points Ctrl-C at the machine's handler that
/// does nothing, then saves Ctrl-Break checking in `saved` and switches it off. DOS gives
/// the Ctrl-C vector back itself when the process ends. `saved` must outlive the program.
void take_over(Machine& machine, TakenOver& saved);

/// Gives back Ctrl-Break checking, then the divide-error, overflow and critical-error
/// vectors, as `saved` holds them.
void give_back(Machine& machine, const TakenOver& saved);

} // namespace tidyrun
