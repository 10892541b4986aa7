#include "app/dry_run.hpp"

#include "app/deletion_run.hpp"
#include "app/host_arguments.hpp"
#include "support/diagnostics.hpp"

namespace tidyrun {

void dry_run(Runtime& runtime) {
    // A machine without a dry mode would delete: then nothing is read at all.
    HostActions* host = runtime.host.actions();
    if (host == nullptr || !host->start_dry_run()) {
        Diagnostics(runtime.host).dry_run_refused();
        runtime.program.end_program(exit_after_refusal);
    }
    deletion_run(runtime, RunKind::dry);
}

} // namespace tidyrun
