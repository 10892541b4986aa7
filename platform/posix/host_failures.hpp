// The failures of the host file layer: an errno or a DOS error code becomes the outcome a
// DOS call gives, and the extended error AH=59h answers after it is kept here.
#pragma once

#include <cstdint>
#include <utility>

#include "base/result.hpp" // TRY
#include "platform/machine.hpp"

namespace tidyrun::posix {

class HostFailures {
  public:
    /// The outcome of a host call that failed with the errno, through the one errno table.
    [[gnu::cold]] Status from_errno(int error, bool character_device = false);
    /// A DOS error, whose extended error is its own code.
    [[gnu::cold]] Status dos(std::uint16_t code);
    /// A failure made elsewhere as a DOS error, its extended error recorded; success as it is.
    Status recorded(Status outcome) {
        if (!outcome.ok() && !outcome.is_critical()) return dos(outcome.dos_error_code());
        return outcome;
    }
    /// AH=59h: the extended error of the last failure.
    std::uint16_t extended_error() const { return extended_error_; }
    /// The errno behind the last failure since the last take; 0 when it was a DOS error made
    /// without one.
    int take_host_error() { return std::exchange(host_error_, 0); }
    /// Puts back an extended error kept across a question that is no DOS call.
    void restore(std::uint16_t extended_error) { extended_error_ = extended_error; }

  private:
    std::uint16_t extended_error_ = 0;
    int host_error_ = 0;
};

} // namespace tidyrun::posix
