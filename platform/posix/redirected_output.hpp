// Standard output when it is not the console: the report's bytes, one write(2) per line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/machine.hpp"

namespace tidyrun::posix {

/// What a failed write(2) with this errno is to DOS: the critical error of a device that
/// failed (EIO a general failure, 0Ch; ENXIO, ENODEV, ENOMEDIUM not ready, 02h; EROFS
/// write-protected, 00h), with the extended error DOS gives for it. None for the others.
std::optional<CriticalError> critical_error_for(int error_number, bool character_device);

/// Whether a write failing with this errno only loses its bytes, as on a full disk (ENOSPC,
/// EDQUOT, EFBIG) or a pipe whose reader has gone (EPIPE).
bool loses_bytes(int error_number);

class RedirectedOutput {
  public:
    /// Output to fd; character_device tells whether a failing device is a character device.
    RedirectedOutput(int fd, bool character_device)
        : fd_(fd), character_device_(character_device) {}

    /// INT 21h AH=40h on standard output. The bytes wait until a line feed is written, then
    /// the waiting line goes out in one write(2). Gives the count of these bytes that were
    /// written or wait (short when a full disk or a closed pipe lost some), or the critical
    /// error of a device that failed, whose waiting bytes are lost with it. Other failures
    /// are a DOS error (access denied), which DOS's output never examines.
    Outcome<std::uint16_t> write(std::span<const std::uint8_t> bytes);
    /// Sends the bytes that wait. Gives how many went out.
    Outcome<std::size_t> flush();

    /// The extended error of the last critical error.
    std::uint16_t extended_error() const { return extended_error_; }

  private:
    int fd_;
    bool character_device_;
    std::vector<std::uint8_t> waiting_;
    std::uint16_t extended_error_ = 0;
};

} // namespace tidyrun::posix
