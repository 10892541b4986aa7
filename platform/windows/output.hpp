// Standard output when it is not the console on Windows: the gathered report
// (platform/hosted/gathered_output) written with WriteFile, whose bytes arrive unchanged.
#pragma once

#include <cstdint>
#include <span>

#include "platform/hosted/gathered_output.hpp"

namespace tidyrun::windows {

/// Milliseconds of a monotonic clock: GetTickCount64, read from memory without a call into
/// the kernel.
std::chrono::milliseconds tick_count();

class RedirectedOutput final : public hosted::GatheredOutput {
  public:
    /// Output to the handle; character_device tells whether a failing device is a
    /// character device.
    RedirectedOutput(void* handle, bool character_device, Clock clock = tick_count);

    /// Writes the complete lines (up to the last LF) that wait, unless a write of them is
    /// under way: for a second stop, which ends the process from another thread.
    void write_complete_lines();

  private:
    Outcome<std::size_t> send(std::span<const std::uint8_t> bytes) override;

    void* handle_;
    bool character_device_;
};

} // namespace tidyrun::windows
