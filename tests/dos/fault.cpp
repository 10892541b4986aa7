// FAULT.COM: the divide-error and overflow handlers of the DOS machine, which TIDYRUN never
// triggers itself. The first letter of the command tail says what to do:
//   0  takes the vectors and Ctrl-Break checking over as TIDYRUN does (take_over), then
//      divides by 0
//   4  the same, then INTO with the overflow flag set
//   B  switches Ctrl-Break checking on (so a test can see it given back)
//   V  prints the vectors of INT 0, 4 and 24h and the Ctrl-Break state, then ends with 0
// After 0 or 4 the handler must end the program with the error report and exit code 255,
// giving the vectors and the Ctrl-Break state back; should the fault not end it, exit code 1.
#include <string_view>

#include "platform/dos/dos_machine.hpp"
#include "platform/dos/interrupts.hpp"
#include "support/error_report.hpp"
#include "support/takeover.hpp"

namespace {

using namespace tidyrun;

void print(dos::DosMachine& machine, std::string_view text) {
    (void)machine.write_file(
        1, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                         text.size()));
}

char first_letter(std::span<const std::uint8_t> tail) {
    for (std::uint8_t byte : tail)
        if (byte != ' ') return static_cast<char>(byte);
    return 0;
}

} // namespace

extern "C" [[noreturn]] void dos_main() {
    dos::DosMachine machine;
    char what = first_letter(machine.command_tail());
    if (what == 'B') {
        machine.set_break_checking(1);
        machine.terminate(0);
    }
    if (what == 'V') {
        for (std::uint8_t number :
             {vector::divide_error, vector::overflow, vector::critical_error}) {
            FarPointer handler = machine.interrupt_vector(number);
            print(machine, hex_word(handler.segment).text());
            print(machine, ":");
            print(machine, hex_word(handler.offset).text());
            print(machine, " ");
        }
        print(machine, machine.break_checking() ? "break on\r\n" : "break off\r\n");
        machine.terminate(0);
    }
    TakenOver taken_over;
    take_over(machine, taken_over);
    if (what == '0') __asm__ volatile("xorw %%cx, %%cx\n\tdivw %%cx" ::: "ax", "cx", "dx", "cc");
    if (what == '4') __asm__ volatile("movb $0x7F, %%al\n\taddb $1, %%al\n\tinto" ::: "ax", "cc");
    print(machine, "no fault ended the program\r\n");
    machine.terminate(1);
}
