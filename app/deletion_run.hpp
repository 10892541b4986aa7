// The deletion run: every file that the list file's prefix and entries name is deleted,
// with one report line per entry and a summary.
#pragma once

#include <cstdint>

#include "support/runtime.hpp"

namespace tidyrun {

/// Whether the run deletes, or is the dry run: the same judgement of every entry on a
/// machine whose delete only judges (HostActions::start_dry_run), with its own texts and the
/// host path of each file judged deleted under the entry's line.
enum class RunKind : std::uint8_t { deletion, dry };

/// Runs the deletion job and ends the program: exit code 1 when the list file is missing,
/// 0 at the end of the list. The dry run is only asked for where host conventions are built.
[[noreturn]] void deletion_run(Runtime& runtime, RunKind kind = RunKind::deletion);

} // namespace tidyrun
