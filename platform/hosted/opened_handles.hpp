// The handles a hosted file layer's open_file gave: the table from each DOS handle to the
// layer's record of it, and what is the same on every host: the lookup each service on a
// handle starts with, the device information (AX=4400h and AX=4401h), how a read is served
// and a close gives the handle up. The host's open, read and close calls are the layer's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "platform/hosted/answer.hpp"
#include "platform/hosted/read_ahead.hpp"
#include "platform/machine.hpp"

namespace tidyrun::hosted {

/// AX=4400h: a disk file has its drive in bits 0-5 (0 for A:) and bit 6 (not written since
/// opened); a character device bit 7, bit 6 (not at its end) and the raw-mode bit as set.
constexpr std::uint16_t opened_device_information(bool character_device, bool raw,
                                                  std::uint8_t drive) {
    constexpr std::uint16_t untouched = 0x0040;
    if (!character_device) return static_cast<std::uint16_t>(untouched | (drive & 0x3F));
    return static_cast<std::uint16_t>(device_info::character_device | untouched |
                                      (raw ? device_info::raw_mode : 0));
}

/// AX=4401h: the raw mode the information sets on a character device; DH not 0 is 0Dh
/// (invalid data), a disk file 01h (invalid function).
constexpr Outcome<bool> opened_device_raw_mode(bool character_device, std::uint16_t information) {
    if (information & 0xFF00) return Outcome<bool>::dos_error(0x0D);
    if (!character_device) return Outcome<bool>::dos_error(0x01);
    return (information & device_info::raw_mode) != 0;
}

/// The base of a file layer's handle table. Open, the record of one handle, has
/// character_device, raw, drive (0 for A:) and ahead (a ReadAhead) beside the host's own
/// fields.
template <class Open>
class OpenedHandles {
  public:
    OpenedHandles(const OpenedHandles&) = delete;
    OpenedHandles& operator=(const OpenedHandles&) = delete;

    /// Whether the handle is one of open_file's.
    bool owns(std::uint16_t handle) const { return open_.contains(handle); }
    /// AX=4400h: a disk file on its drive, or a character device with its raw-mode bit.
    Answer<std::uint16_t> device_information(std::uint16_t handle) {
        Open* open = find(handle);
        if (open == nullptr) return dos_failure(dos_error::invalid_handle);
        return opened_device_information(open->character_device, open->raw, open->drive);
    }
    /// AX=4401h on a device handle: keeps the raw-mode bit. DH not 0: 0Dh; a disk file: 1.
    Checked set_device_information(std::uint16_t handle, std::uint16_t information) {
        Open* open = find(handle);
        if (open == nullptr) return dos_failure(dos_error::invalid_handle);
        Outcome<bool> raw = opened_device_raw_mode(open->character_device, information);
        if (!raw) return dos_failure(raw.dos_error_code());
        open->raw = raw.value();
        return done;
    }

  protected:
    OpenedHandles() = default;
    ~OpenedHandles() = default;

    /// The record of a handle of open_file; none for any other handle.
    Open* find(std::uint16_t handle) {
        auto open = open_.find(handle);
        return open == open_.end() ? nullptr : &open->second;
    }
    const Open* find(std::uint16_t handle) const {
        auto open = open_.find(handle);
        return open == open_.end() ? nullptr : &open->second;
    }
    /// AH=3Fh on a handle of open_file: at most FFFFh bytes, a disk file's from the blocks
    /// its ReadAhead (Open's ahead) read, a character device's, and what the blocks leave to
    /// a read alone, by one host read. host_read(open, into) reads into the span and gives
    /// the count, 0 at the end, or -1 after a failure, whose outcome failed(open) gives.
    template <class HostRead, class Failed>
    Answer<std::uint16_t> read_through(std::uint16_t handle, std::span<std::uint8_t> buffer,
                                       HostRead&& host_read, Failed&& failed) {
        Open* open = find(handle);
        if (open == nullptr) return dos_failure(dos_error::invalid_handle);
        std::span<std::uint8_t> wanted = buffer.first(std::min<std::size_t>(buffer.size(), 0xFFFF));
        if (!open->character_device) {
            ReadAhead::Served served = open->ahead.serve(
                wanted, [&](std::span<std::uint8_t> into) { return host_read(*open, into); });
            if (served.failed) return failed(*open);
            if (!served.read_alone) return static_cast<std::uint16_t>(served.count);
        }
        long count = host_read(*open, wanted);
        if (count >= 0) return static_cast<std::uint16_t>(count);
        return failed(*open);
    }
    /// AH=3Eh: the record of a handle of open_file, taken out of the table, whose host
    /// handle the caller closes; none for any other handle.
    std::optional<Open> give_up(std::uint16_t handle) {
        auto open = open_.find(handle);
        if (open == open_.end()) return std::nullopt;
        Open taken = std::move(open->second);
        open_.erase(open);
        return taken;
    }

    std::map<std::uint16_t, Open> open_;
};

} // namespace tidyrun::hosted
