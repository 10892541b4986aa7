/*
 * Builds the Windows machine from the raw command line, converted to UTF-8, and runs the program
 * on it.
 */
#include <windows.h>

#include "app/entry.hpp"
#include "platform/windows/machine.hpp"
#include "platform/windows/wide_text.hpp"

int main() {
    tidyrun::windows::WindowsMachine machine(tidyrun::windows::utf8_from_wide(GetCommandLineW()));
    tidyrun::run_program(machine);
}
