/*
 * Reads a monotonic clock picked at compile time and cuts the reading to whole milliseconds: 1 s
 * and 2,999,999 ns give 1002.
 */
#include "platform/posix/coarse_clock.hpp"

#include <time.h>

namespace tidyrun::posix {

std::chrono::milliseconds coarse_monotonic_time() {
#ifdef CLOCK_MONOTONIC_COARSE
    constexpr clockid_t clock = CLOCK_MONOTONIC_COARSE;
#else
    constexpr clockid_t clock = CLOCK_MONOTONIC;
#endif
    timespec now{};
    clock_gettime(clock, &now);
    using namespace std::chrono;
    return duration_cast<milliseconds>(seconds(now.tv_sec) + nanoseconds(now.tv_nsec));
}

} // namespace tidyrun::posix
