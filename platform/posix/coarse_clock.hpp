// The clock the redirected report measures its waiting time by: monotonic, millisecond
// steps, and read without a system call where the host allows it.
#pragma once

#include <chrono>

namespace tidyrun::posix {

/// Milliseconds of a monotonic clock with no fixed origin. On Linux this is
/// CLOCK_MONOTONIC_COARSE, which the vDSO answers from memory (its resolution is the kernel
/// tick, a few milliseconds); elsewhere CLOCK_MONOTONIC. Never fails, never goes back.
std::chrono::milliseconds coarse_monotonic_time();

} // namespace tidyrun::posix
