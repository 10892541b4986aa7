// The program's whole state: every service the program's own code stands on. One exists
// for the run; all of it lives until the program ends.
#pragma once

#include "platform/machine.hpp"
#include "support/channels.hpp"
#include "support/program.hpp"
#include "support/report.hpp"
#include "support/strings.hpp"

namespace tidyrun {

struct Runtime {
    explicit Runtime(Machine& machine_)
        : machine(machine_), strings(machine_.string_storage()), report(machine_, strings),
          channels(machine_), program(machine_, strings, report, channels) {}
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Machine& machine;
    StringSpace strings;
    Report report;
    Channels channels;
    Program program;
};

} // namespace tidyrun
