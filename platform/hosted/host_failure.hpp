// A failed host call as DOS reports it, the form each machine's table of host errors
// (errno, Windows error codes) gives.
#pragma once

#include <cstdint>

#include "platform/machine.hpp"

namespace tidyrun::hosted {

/// The outcome (a DOS error or a critical error) and what AH=59h answers after it.
struct HostFailure {
    Status status;
    std::uint16_t extended_error;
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

} // namespace tidyrun::hosted
