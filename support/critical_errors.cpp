/*
 * Decides which condition a failed service becomes. raise_critical asks is_sharing_violation
 * before it looks at the error code, so a not-ready code whose extended error is a lock violation
 * gives 70, not 71 or 24. The same test serves plain DOS errors, for which it has to ask the
 * machine for the extended error.
 */
#include "support/critical_errors.hpp"

#include "support/conditions.hpp"

namespace tidyrun {

Failure raise_critical(Machine& machine, CriticalError error) {
    // The rules are tried in this order; the first that applies decides.
    if (is_sharing_violation(machine, Status::critical(error)))
        return raise_error(condition::permission_denied);
    switch (error.code) {
    case critical_error::write_protected:
        machine.disk_reset();
        return raise_error(condition::permission_denied);
    case critical_error::unknown_unit: return raise_error(condition::device_unavailable);
    case critical_error::out_of_paper: return raise_error(condition::out_of_paper);
    case critical_error::write_fault: return raise_error(condition::device_fault);
    case critical_error::not_ready:
        return raise_error(error.character_device ? condition::device_timeout
                                                  : condition::disk_not_ready);
    case critical_error::unknown_media:
        if (!error.character_device) return raise_error(condition::disk_media_error);
        break;
    }
    // Reached by a code without a case above, and by unknown media on a character device, which
    // leaves the switch by its break.
    return raise_error(condition::device_io_error);
}

bool is_sharing_violation(Machine& machine, const Status& failed) {
    if (machine.dos_version().major < 3) return false;
    std::uint16_t extended =
        failed.is_critical() ? failed.critical_error().extended_error : machine.extended_error();
    return extended == dos_error::sharing_violation || extended == dos_error::lock_violation;
}

} // namespace tidyrun
