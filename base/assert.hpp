// The one assertion point: a broken invariant is a bug, never an error condition.
#pragma once

namespace tidyrun {
[[noreturn]] inline void assertion_failed() {
    __builtin_trap();
}
} // namespace tidyrun

#define TIDYRUN_ASSERT(condition)                                                                  \
    do {                                                                                           \
        if (!(condition)) ::tidyrun::assertion_failed();                                           \
    } while (false)
