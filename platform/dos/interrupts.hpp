// The DOS call and the interrupt handlers of the DOS program: every INT 21h goes through
// dos_interrupt, which the critical-error handler can abandon and land back in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine.hpp"

namespace tidyrun::dos {

/// The registers of one INT 21h call, in and out. The layout is read by assembly code.
struct Registers {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t si = 0;
    std::uint16_t di = 0;
    std::uint16_t ds = 0;
    std::uint16_t es = 0;
    std::uint8_t carry = 0;    ///< the carry flag DOS returned
    std::uint8_t critical = 0; ///< the call was abandoned by a critical error
};
static_assert(offsetof(Registers, ds) == 12 && offsetof(Registers, es) == 14);
static_assert(offsetof(Registers, carry) == 16 && offsetof(Registers, critical) == 17);

/// The segment the program lives in: CS = DS = ES = SS.
inline std::uint16_t program_segment() {
    std::uint16_t segment;
    __asm__("movw %%cs, %0" : "=r"(segment));
    return segment;
}

/// Registers for a call with AX = ax and DS = ES = the program's segment.
inline Registers dos_registers(std::uint16_t ax) {
    Registers registers;
    registers.ax = ax;
    registers.ds = registers.es = program_segment();
    return registers;
}

/// The offset of an object of the program in its segment.
inline std::uint16_t near_offset(const volatile void* pointer) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

/// The critical error that abandoned the last call whose `critical` is set.
CriticalError last_critical_error();

/// Records the DOS major version, which tells the critical-error handler whether DOS
/// gives an extended error (3 and later).
void note_dos_major_version(std::uint8_t major);

/// The handlers the program installs, as offsets in its segment.
std::uint16_t handler_offset(Handler which);

} // namespace tidyrun::dos

extern "C" {
/// Loads the registers (DS and ES included), issues INT 21h and stores them back with the
/// carry flag. A critical error during the call lands here too, with `critical` set, the
/// program's own stack and segment registers restored and DOS settled by one call above
/// 0Ch. Keeps EBX, ESI, EDI, EBP, DS and ES of its caller.
void dos_interrupt(tidyrun::dos::Registers* registers);

/// Ends the program after a divide error or overflow (condition, and where it happened):
/// the error report through direct console output, the cursor shape, Ctrl-Break checking
/// and the vectors given back, exit code 255. The DOS machine provides it.
///
/// This is the one place a machine ends the program itself: a CPU fault is no failing
/// service call with an outcome to hand to the core, but a stop at any instruction, in the
/// middle of a statement, with no way back into it. So the handler writes the core's own
/// report (support/error_report.hpp) and gives back what start-up took over.
[[noreturn]] void dos_fault_ended(std::uint32_t condition, std::uint32_t segment,
                                  std::uint32_t offset);
}
