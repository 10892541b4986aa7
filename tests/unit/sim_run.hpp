// Helpers for tests that run the core on the simulated PC.
#pragma once

#include <functional>
#include <string>

#include "app/entry.hpp"
#include "platform/sim/sim_machine.hpp"
#include "support/runtime.hpp"

namespace tidyrun::test {

/// Runs the whole program on the machine; gives its exit code.
inline int run_whole_program(sim::SimMachine& machine) {
    try {
        run_program(machine);
    } catch (const sim::SimExit& exit) { return exit.code; }
    return -1; // run_program never returns
}

/// Starts the support services on the machine and runs body as the program's own code;
/// gives the exit code, or -1 when body returned without ending the program.
inline int run_as_program(sim::SimMachine& machine, const std::function<void(Runtime&)>& body) {
    try {
        Runtime runtime(machine);
        runtime.program.start_up();
        body(runtime);
    } catch (const sim::SimExit& exit) { return exit.code; }
    return -1;
}

inline sim::SimMachine::Config redirected() {
    sim::SimMachine::Config config;
    config.stdout_console = false;
    return config;
}

inline std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

} // namespace tidyrun::test
