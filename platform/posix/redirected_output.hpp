// Standard output when it is not the console: the report's bytes gathered in a buffer of
// 64 KiB and written with as few write(2) calls as the report's readers allow.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/machine.hpp"
#include "platform/posix/coarse_clock.hpp"
#include "platform/posix/host_errors.hpp"

namespace tidyrun::posix {

/// What a failed write(2) with this errno is to DOS: the critical error of a device that
/// failed, as the errno table of host_errors.hpp gives it (EIO a general failure, 0Ch;
/// ENXIO, ENODEV, ENOMEDIUM not ready, 02h; EROFS write-protected, 00h), with its extended
/// error. None for the others, also for an errno the table does not list: the output only
/// fails for what is known to be a device failure.
std::optional<CriticalError> critical_error_for(int error_number, bool character_device);

/// Whether a write failing with this errno only loses its bytes, as on a full disk (ENOSPC,
/// EDQUOT, EFBIG) or a pipe whose reader has gone (EPIPE).
bool loses_bytes(int error_number);

class RedirectedOutput {
  public:
    static constexpr std::size_t buffer_bytes = 64 * 1024;
    /// The longest a complete line waits in the buffer while more lines come.
    static constexpr std::chrono::milliseconds longest_line_wait{100};
    /// A monotonic clock in milliseconds; the tests drive their own.
    using Clock = std::function<std::chrono::milliseconds()>;

    /// Output to fd; character_device tells whether a failing device is a character device.
    RedirectedOutput(int fd, bool character_device, Clock clock = coarse_monotonic_time);

    /// INT 21h AH=40h on standard output. The bytes join the buffer, which is written in one
    /// go when they fill it, and when they hold a line feed (LF) and the oldest complete
    /// line in the buffer has waited longest_line_wait (the clock is read only then). Gives
    /// the count of these bytes that were written or wait: short when the write they caused
    /// lost some to a full disk or a closed pipe, which is no failure. A device that failed
    /// during that write gives its critical error, and what waited is lost with it. Other
    /// failures are a DOS error, which DOS's output never examines.
    Outcome<std::uint16_t> write(std::span<const std::uint8_t> bytes);
    /// Where a byte that ends no line may be stored directly, as its write would store it
    /// (Machine's standard_output_room): the buffer but its last byte, whose write makes it
    /// due.
    OutputRoom* room() { return &room_; }
    /// Writes what waits, now. Gives how many of its bytes went out, or the critical error
    /// of a device that failed; either way nothing waits afterwards.
    Outcome<std::size_t> flush();

    /// From now on a second stop signal writes this output's complete lines that wait, so
    /// none is lost (signals.hpp). The object must stay where it is while armed.
    void write_lines_on_second_stop();

    /// The extended error of the last critical error.
    std::uint16_t extended_error() const { return extended_error_; }

  private:
    /// Whether the bytes just added make the buffer due to be written.
    bool write_due(std::span<const std::uint8_t> added);
    /// At a line end: whether the oldest complete line that waits has waited its longest.
    bool line_wait_over();
    Outcome<std::size_t> send(std::span<const std::uint8_t> bytes);
    std::size_t waiting_size() const {
        return static_cast<std::size_t>(room_.next - waiting_.get());
    }

    int fd_;
    bool character_device_;
    Clock clock_;
    std::unique_ptr<std::uint8_t[]> waiting_ = std::make_unique<std::uint8_t[]>(buffer_bytes);
    /// What waits ends at room_.next.
    OutputRoom room_{waiting_.get(), waiting_.get() + buffer_bytes - 1};
    /// When the oldest complete line that waits was seen ended.
    std::optional<std::chrono::milliseconds> oldest_line_;
    std::uint16_t extended_error_ = 0;
    /// Set while send() writes, so a signal handler does not write the same bytes.
    volatile std::sig_atomic_t sending_ = 0;
};

} // namespace tidyrun::posix
