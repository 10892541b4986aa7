// Windows error codes as DOS sees them: the one table that turns the error of a failed
// Win32 call (GetLastError) into a DOS error or a critical error, with what AH=59h answers
// after it, for the file services and the report's output alike. Pure functions.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/hosted/host_failure.hpp"

namespace tidyrun::windows {

/// This program's own error (the application bit of a Windows error code): a Unix
/// symbolic link under Wine, which Wine would delete the target of. DOS error 5.
constexpr std::uint32_t unix_link_error = 0x20000001;
/// The reason for this program's own errors, empty for any other.
const char* own_error_text(std::uint32_t error);

/// The table's row for a Windows error. DOS errors: 2 and 303 (delete pending) 2; 3, 123,
/// 161, 206, 267, 15, 53, 1920 and 1921 (a link that cannot be resolved) 3; 5, 50, 87, 145,
/// 1314 5; 32 (sharing violation) 5 with extended error 20h, 33 (lock violation) 5 with
/// 21h; 6 6; 18 18. Device failures are critical errors: 19 to 31 are DOS's critical codes
/// 00h to 0Ch (19 write-protected, 21 not ready, 31 general failure), 34 an invalid disk
/// change (0Fh), 55 and 1006 not ready, 64 and 1117 general failure, and 4 (too many open
/// files) and 8 and 14 (out of memory) general failure too, since a host out of handles
/// is no missing file. None for an error the table does not list.
std::optional<hosted::HostFailure> listed_windows_failure(std::uint32_t error,
                                                          bool character_device);

/// A failed file service: the table's row, or a general failure (0Ch) for an error the
/// table does not list.
hosted::HostFailure failure_from_windows_error(std::uint32_t error, bool character_device = false);

/// Whether a write failing with this error only loses its bytes, as on a full disk (39,
/// 112) or a pipe whose reader has gone (109, 232).
bool write_loses_bytes(std::uint32_t error);

} // namespace tidyrun::windows
