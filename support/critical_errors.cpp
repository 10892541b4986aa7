#include "support/critical_errors.hpp"

#include "support/conditions.hpp"

namespace tidyrun {

namespace {
constexpr std::uint8_t write_protected = 0x00;
constexpr std::uint8_t unknown_unit = 0x01;
constexpr std::uint8_t not_ready = 0x02;
constexpr std::uint8_t unknown_media = 0x07;
constexpr std::uint8_t out_of_paper = 0x09;
constexpr std::uint8_t write_fault = 0x0A;
} // namespace

Failure raise_critical(Machine& machine, CriticalError error) {
    // The rules are tried in this order; the first that applies decides.
    if (machine.dos_version().major >= 3 && (error.extended_error == dos_error::sharing_violation ||
                                             error.extended_error == dos_error::lock_violation))
        return raise_error(condition::permission_denied);
    switch (error.code) {
    case write_protected: machine.disk_reset(); return raise_error(condition::permission_denied);
    case unknown_unit: return raise_error(condition::device_unavailable);
    case out_of_paper: return raise_error(condition::out_of_paper);
    case write_fault: return raise_error(condition::device_fault);
    case not_ready:
        return raise_error(error.character_device ? condition::device_timeout
                                                  : condition::disk_not_ready);
    case unknown_media:
        if (!error.character_device) return raise_error(condition::disk_media_error);
        break;
    }
    return raise_error(condition::device_io_error);
}

} // namespace tidyrun
