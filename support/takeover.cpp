/*
 * Reads the old machine state into one record before replacing it, and later writes that record
 * back. take_over must come first, and once: a second call would save the program's own handlers
 * as the old ones.
 */
#include "support/takeover.hpp"

namespace tidyrun {

void take_over(Machine& machine, TakenOver& saved) {
    saved.divide_error = machine.interrupt_vector(vector::divide_error);
    saved.overflow = machine.interrupt_vector(vector::overflow);
    saved.critical_error = machine.interrupt_vector(vector::critical_error);
    // The three old vectors are already in saved, and none has been replaced yet.
    machine.note_taken_over(saved);
    machine.set_interrupt_vector(vector::divide_error,
                                 machine.handler_address(Handler::divide_error));
    machine.set_interrupt_vector(vector::overflow, machine.handler_address(Handler::overflow));
    machine.set_interrupt_vector(vector::critical_error,
                                 machine.handler_address(Handler::critical_error));
    // No old value is kept here, so give_back leaves this vector alone.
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
