#include "app/dry_run.hpp"

#include "app/host_arguments.hpp"

namespace tidyrun {

void dry_run(Runtime& runtime) {
    runtime.machine.write_diagnostic("tidyrun: the dry run (-n, --dry-run) is not available in "
                                     "this build; nothing was read or deleted");
    runtime.program.end_program(exit_after_refusal);
}

} // namespace tidyrun
