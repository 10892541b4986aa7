#include "app/dry_run.hpp"

#include "app/deletion_run.hpp"
#include "app/host_arguments.hpp"

namespace tidyrun {

void dry_run(Runtime& runtime) {
    // A machine without a dry mode would delete: then nothing is read at all.
    if (!runtime.machine.start_dry_run()) {
        runtime.machine.write_diagnostic("tidyrun: the dry run (-n, --dry-run) is not available "
                                         "in this build; nothing was read or deleted");
        runtime.program.end_program(exit_after_refusal);
    }
    deletion_run(runtime, RunKind::dry);
}

} // namespace tidyrun
