// Standard output when it is not the console: the report's bytes gathered in a buffer of
// 64 KiB and written with as few host writes as the report's readers allow. The host's
// write is the one thing a machine adds (send).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/host_actions.hpp"
#include "platform/machine.hpp"

namespace tidyrun::hosted {

class GatheredOutput {
  public:
    static constexpr std::size_t buffer_bytes = 64 * 1024;
    /// The longest a complete line waits in the buffer while more lines come.
    static constexpr std::chrono::milliseconds longest_line_wait{100};
    /// A monotonic clock in milliseconds, read at every line end: a plain function, so
    /// that reading it costs one call. The tests drive their own.
    using Clock = std::chrono::milliseconds (*)();

    GatheredOutput(GatheredOutput&&) = default;
    GatheredOutput& operator=(GatheredOutput&&) = default;

    /// INT 21h AH=40h on standard output. The bytes join the buffer, which is written in one
    /// go when they fill it, and when they hold a line feed (LF) and the oldest complete
    /// line in the buffer has waited longest_line_wait (the clock is read only then). Gives
    /// the count of these bytes that were written or wait: short when the write they caused
    /// lost some to a full disk or a closed pipe, which is no failure, and 0 once lost(). A device
    /// that failed during that write gives its critical error, and what waited is lost with it.
    /// Other failures are a DOS error, which DOS's output never examines.
    Outcome<std::uint16_t> write(std::span<const std::uint8_t> bytes) {
        // The report's usual write, one byte with room after it: stored, and at a line end
        // the wait looked at.
        if (bytes.size() == 1 && room_.next != room_.end) {
            std::uint8_t byte = bytes[0];
            *room_.next++ = byte;
            if (byte != line_feed || !line_wait_over()) return std::uint16_t{1};
            return flush_after_byte();
        }
        return write_slowly(bytes);
    }
    /// Where a byte that ends no line may be stored directly, as its write would store it
    /// (Machine's standard_output_room): the buffer but its last byte, whose write makes it
    /// due.
    OutputRoom* room() { return &room_; }
    /// Writes what waits, now. Gives how many of its bytes went out, or the critical error
    /// of a device that failed; either way nothing waits afterwards.
    Outcome<std::size_t> flush();

    /// The extended error of the last critical error.
    std::uint16_t extended_error() const { return extended_error_; }

    /// Whether a write lost bytes (a full disk, a closed pipe, a closed handle): from then
    /// on nothing more goes to the host, since it would be lost as well, or worse, land
    /// after a gap. A later write that is not stored in the room takes no byte, and a flush
    /// drops what waits.
    bool lost() const { return lost_; }
    /// The host's error of the write that first lost bytes.
    std::uint32_t loss_error() const { return loss_error_; }
    /// The bytes are lost from now on, for the host's error (also for a standard output
    /// that was closed when the program started).
    void lose(std::uint32_t host_error) {
        if (lost_) return;
        lost_ = true;
        loss_error_ = host_error;
        // Nor does a stop signal's handler write what waits.
        sending_ = 1;
    }

  protected:
    explicit GatheredOutput(Clock clock) : clock_(clock) {}
    ~GatheredOutput() = default;

    /// The host's write of all the bytes: how many went out before a failure that only
    /// loses bytes (a full disk, a closed pipe, a closed handle), which it gives to lose(),
    /// or the critical error of a device, whose extended error goes into extended_error_.
    virtual Outcome<std::size_t> send(std::span<const std::uint8_t> bytes) = 0;

    /// What waits starts here and ends at *waiting_end().
    std::uint8_t* waiting() { return waiting_.get(); }
    std::uint8_t** waiting_end() { return &room_.next; }
    /// Set while flush sends, so a signal handler does not write the same bytes.
    volatile std::sig_atomic_t sending_ = 0;
    std::uint16_t extended_error_ = 0;

  private:
    static constexpr std::uint8_t line_feed = 10;

    /// write() of bytes that are not one byte with room after it.
    [[gnu::cold]] Outcome<std::uint16_t> write_slowly(std::span<const std::uint8_t> bytes);
    /// write()'s flush after its one byte made the buffer due: 1 when that byte went out.
    [[gnu::cold]] Outcome<std::uint16_t> flush_after_byte();
    /// Whether the bytes just added make the buffer due to be written.
    bool write_due(std::span<const std::uint8_t> added);
    /// At a line end: whether the oldest complete line that waits has waited its longest.
    bool line_wait_over();
    std::size_t waiting_size() const {
        return static_cast<std::size_t>(room_.next - waiting_.get());
    }

    Clock clock_;
    std::unique_ptr<std::uint8_t[]> waiting_ = std::make_unique<std::uint8_t[]>(buffer_bytes);
    OutputRoom room_{waiting_.get(), waiting_.get() + buffer_bytes - 1};
    /// When the oldest complete line that waits was seen ended.
    std::optional<std::chrono::milliseconds> oldest_line_;
    bool lost_ = false;
    std::uint32_t loss_error_ = 0;
};

} // namespace tidyrun::hosted
