// The DOS program: builds the machine and hands it to the core.
#include "app/entry.hpp"
#include "platform/dos/dos_machine.hpp"

extern "C" [[noreturn]] void dos_main() {
    tidyrun::dos::DosMachine machine;
    tidyrun::run_program(machine);
}
