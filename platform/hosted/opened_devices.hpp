// The device information of a handle a hosted machine's open_file gave (AX=4400h and
// AX=4401h), the same on every host: a disk file on its drive, or a character device with
// its raw-mode bit.
#pragma once

#include <cstdint>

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

} // namespace tidyrun::hosted
