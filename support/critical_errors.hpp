// The mapping of critical errors (INT 24h) to conditions, one table for every machine.
#pragma once

#include "platform/machine.hpp"
#include "support/result.hpp"

namespace tidyrun {

/// The condition that a critical error becomes. A write-protected disk first has the disk
/// system reset (INT 21h AH=0Dh), as DOS requires after that failure.
Failure raise_critical(Machine& machine, CriticalError error);

/// The failure for an outcome that failed with a critical error, or the condition given for
/// a DOS error code by the caller's own table.
template <class T, class DosErrorTable>
Failure raise_for(Machine& machine, const Outcome<T>& outcome, DosErrorTable condition_for) {
    if (outcome.is_critical()) return raise_critical(machine, outcome.critical_error());
    return raise_error(condition_for(outcome.dos_error_code()));
}

} // namespace tidyrun
