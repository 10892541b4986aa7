// A failed host call as DOS reports it, the form each machine's table of host errors
// (errno, Windows error codes) gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/machine.hpp"

namespace tidyrun::hosted {

/// The outcome (a DOS error or a critical error), what AH=59h answers after it, and the
/// host's own error behind it (an errno, a Windows error code; 0 for none), for the reason
/// the machine gives of a failure.
struct HostFailure {
    Status status;
    std::uint16_t extended_error;
    std::uint32_t host_error = 0;
};

/// A DOS error with its extended error.
constexpr HostFailure dos_failure(std::uint16_t code, std::uint16_t extended_error) {
    return {Status::dos_error(code), extended_error};
}

/// A critical error of that code, whose extended error is the code plus 13h.
constexpr HostFailure critical_failure(std::uint8_t code, bool character_device) {
    std::uint16_t extended = critical_error::extended_error_of(code);
    return {Status::critical(CriticalError{code, character_device, extended}), extended};
}

/// One row of a host's table of errors: the host's error, and the DOS error (with its
/// extended error) or the critical error it is.
template <class HostError>
struct HostErrorRow {
    HostError error;
    bool critical;
    std::uint16_t code;     ///< the DOS error, or the critical-error code
    std::uint16_t extended; ///< for a DOS error; a critical error's follows from its code
};

/// The failure a table gives for a host error, or none where it has no row.
template <class HostError, std::size_t Rows>
constexpr std::optional<HostFailure> failure_in_table(const HostErrorRow<HostError> (&table)[Rows],
                                                      HostError error, bool character_device) {
    for (const HostErrorRow<HostError>& row : table) {
        if (row.error != error) continue;
        if (row.critical)
            return critical_failure(static_cast<std::uint8_t>(row.code), character_device);
        return dos_failure(row.code, row.extended);
    }
    return std::nullopt;
}

} // namespace tidyrun::hosted
