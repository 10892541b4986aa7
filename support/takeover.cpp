/*
 * Puts the program's own interrupt handlers and break-checking state in place for its run, keeping
 * the old values in a record the caller owns, which both a normal ending and the fault ending hand
 * to the same restoring function.
 */
#include "support/takeover.hpp"

#include "support/error_report.hpp"

namespace tidyrun {

namespace {

/// What the fault ending gives back: the state of the one start-up.
constinit const TakenOver* taken_over_for_faults = nullptr;

// The pointer is dereferenced without a check, which holds because take_over sets it before it
// registers this function.
std::uint8_t end_after_fault(Machine& machine, std::uint16_t condition, CodeAddress at) {
    (void)write_error_report(machine, condition, at);
    give_back(machine, *taken_over_for_faults);
    return exit_after_error;
}

} // namespace

void take_over(Machine& machine, TakenOver& saved) {
    // The old vectors are read before the first one is replaced. Read afterwards, they would be
    // the program's own handlers, and give_back would reinstall those.
    saved.divide_error = machine.interrupt_vector(vector::divide_error);
    saved.overflow = machine.interrupt_vector(vector::overflow);
    saved.critical_error = machine.interrupt_vector(vector::critical_error);
    taken_over_for_faults = &saved;
    machine.note_fault_ending(&end_after_fault);
    machine.set_interrupt_vector(vector::divide_error,
                                 machine.handler_address(Handler::divide_error));
    machine.set_interrupt_vector(vector::overflow, machine.handler_address(Handler::overflow));
    machine.set_interrupt_vector(vector::critical_error,
                                 machine.handler_address(Handler::critical_error));
    machine.set_interrupt_vector(vector::ctrl_c, machine.handler_address(Handler::ctrl_c));
    saved.break_checking = machine.break_checking();
    machine.set_break_checking(0);
}

void give_back(Machine& machine, const TakenOver& saved) {
    machine.set_break_checking(saved.break_checking);
    machine.set_interrupt_vector(vector::divide_error, saved.divide_error);
    machine.set_interrupt_vector(vector::overflow, saved.overflow);
    machine.set_interrupt_vector(vector::critical_error, saved.critical_error);
}

} // namespace tidyrun
