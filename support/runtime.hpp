// The program's whole state: every service the program's own code stands on. One exists
// for the run; all of it lives until the program ends.
#pragma once

#include "platform/machine.hpp"
#include "support/channels.hpp"
#include "support/host.hpp"
#include "support/list_input.hpp"
#include "support/pattern_deletion.hpp"
#include "support/presence.hpp"
#include "support/program.hpp"
#include "support/report.hpp"
#include "support/strings.hpp"

namespace tidyrun {

struct Runtime {
    explicit Runtime(Machine& machine_)
        : machine(machine_), host(machine_), strings(machine_.string_storage()),
          report(machine_, host, strings), channels(machine_),
          list(machine_, host, strings, channels), presence(machine_, host, strings),
          deletion(machine_, host, strings, channels),
          program(machine_, host, strings, report, channels) {}
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Machine& machine;
    /// The host's conventions, read once here, and its actions; none on DOS.
    const Host host;
    StringSpace strings;
    Report report;
    Channels channels;
    ListInput list;
    PresenceQuery presence;
    PatternDeletion deletion;
    Program program;
};

} // namespace tidyrun
