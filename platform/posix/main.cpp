/*
 * Builds the POSIX machine and runs the program on it.
 */
#include "app/entry.hpp"
#include "platform/posix/machine.hpp"

int main(int argc, char** argv) {
    tidyrun::posix::PosixMachine machine(argc, argv);
    tidyrun::run_program(machine);
}
