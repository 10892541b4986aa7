// The drive the host file system is to DOS: C:, the only one the POSIX machine has.
#pragma once

#include <cstdint>

namespace tidyrun::posix {

/// Drive C: as AH=19h numbers drives, 0 for A:; the calls that take a drive count from 1 for
/// A: and give 0 to the current drive.
inline constexpr std::uint8_t drive_c = 2;

} // namespace tidyrun::posix
