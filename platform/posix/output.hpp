// Standard output when it is not the console on POSIX: the gathered report
// (platform/hosted/gathered_output) written with write(2), and the errno of a failed write
// as DOS sees it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/hosted/gathered_output.hpp"
#include "platform/machine.hpp"
#include "platform/posix/coarse_clock.hpp"
#include "platform/posix/errors.hpp"

namespace tidyrun::posix {

/// What a failed write(2) with this errno is to DOS: the critical error of a device that
/// failed, as the errno table of errors.hpp gives it (EIO a general failure, 0Ch;
/// ENXIO, ENODEV, ENOMEDIUM not ready, 02h; EROFS write-protected, 00h), with its extended
/// error. None for the others, also for an errno the table does not list: the output only
/// fails for what is known to be a device failure.
std::optional<CriticalError> critical_error_for(int error_number, bool character_device);

/// Whether a write failing with this errno only loses its bytes, as on a full disk (ENOSPC,
/// EDQUOT, EFBIG) or a pipe whose reader has gone (EPIPE).
bool loses_bytes(int error_number);

/// The gathered report written to a descriptor with write(2).
class RedirectedOutput final : public hosted::GatheredOutput {
  public:
    /// Output to fd; character_device tells whether a failing device is a character device.
    RedirectedOutput(int fd, bool character_device, Clock clock = coarse_monotonic_time);

    /// From now on a second stop signal writes this output's complete lines that wait, so
    /// none is lost (stops.hpp). The object must stay where it is while armed.
    void write_lines_on_second_stop();

  private:
    Outcome<std::size_t> send(std::span<const std::uint8_t> bytes) override;

    int fd_;
    bool character_device_;
};

} // namespace tidyrun::posix
