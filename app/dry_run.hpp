// The dry run: the run's judgement of every entry, deleting nothing.
#pragma once

#include "support/runtime.hpp"

namespace tidyrun {

/// Runs the dry run and ends the program: the run's report of every entry as it would be,
/// with `Would delete:  ` and `Would skip:  ` lines, the host path of each file it would
/// delete, and ` N  files would be deleted.`; nothing is deleted. On a machine without a dry
/// mode it is refused with a standard-error line and exit code 2, reading and deleting
/// nothing, so that asking for it never starts a deletion.
[[noreturn]] void dry_run(Runtime& runtime);

} // namespace tidyrun
