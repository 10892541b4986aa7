// The dry run: the run's judgement of every entry, deleting nothing.
#pragma once

#include "support/runtime.hpp"

namespace tidyrun {

/// Runs the dry run and ends the program. Not built yet: until it is, it is refused with a
/// standard-error line and exit code 2, reading and deleting nothing, so that asking for it
/// never starts a deletion.
[[noreturn]] void dry_run(Runtime& runtime);

} // namespace tidyrun
