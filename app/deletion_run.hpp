// The deletion run: every file that the list file's prefix and entries name is deleted,
// with one report line per entry and a summary.
#pragma once

#include "support/runtime.hpp"

namespace tidyrun {

/// Runs the deletion job and ends the program: exit code 1 when the list file is missing,
/// 0 at the end of the list.
[[noreturn]] void deletion_run(Runtime& runtime);

} // namespace tidyrun
