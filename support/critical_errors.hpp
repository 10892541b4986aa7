// The mapping of failed DOS services to conditions: critical errors (INT 24h) in one table
// for every machine, sharing and lock violations by one rule, DOS errors by the caller's own
// table.
#pragma once

#include "base/result.hpp"
#include "platform/machine.hpp"

namespace tidyrun {

/// The condition that a critical error becomes. A write-protected disk first has the disk
/// system reset (INT 21h AH=0Dh), as DOS requires after that failure.
[[gnu::cold]] Failure raise_critical(Machine& machine, CriticalError error);

/// Whether a failure is a sharing or lock violation, which is condition 70. Only DOS 3 and
/// later tell one, by the extended error: a critical error's own, or after a DOS error what
/// AH=59h gives. DOS 2 has no AH=59h, and there it is never asked.
bool is_sharing_violation(Machine& machine, const Status& failed);

/// The failure for an outcome that failed with a critical error, or the condition given for
/// a DOS error code by the caller's own table.
template <class T, class DosErrorTable>
Failure raise_for(Machine& machine, const Outcome<T>& outcome, DosErrorTable condition_for) {
    if (outcome.is_critical()) return raise_critical(machine, outcome.critical_error());
    return raise_error(condition_for(outcome.dos_error_code()));
}

/// The failure for an outcome that failed with a critical error, or the one condition given
/// for any DOS error.
template <class T>
Failure raise_for(Machine& machine, const Outcome<T>& outcome, std::uint8_t condition) {
    return raise_for(machine, outcome, [condition](std::uint16_t) { return condition; });
}

} // namespace tidyrun
