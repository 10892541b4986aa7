// The deletion run: every file that the list file's prefix and entries name is deleted,
// with one report line per entry and a summary.
#pragma once

#include <cstdint>

#include "support/runtime.hpp"

namespace tidyrun {

/// The state of the program's own logic.
struct ListDeletion {
    /// Entries deleted. Kept in 32 bits so that the summary shows the true number.
    std::int32_t deleted_count = 0;
};

/// Runs the deletion job and ends the program: exit code 1 when the list file is missing,
/// 0 at the end of the list.
[[noreturn]] void deletion_run(Runtime& runtime, ListDeletion& state);

} // namespace tidyrun
