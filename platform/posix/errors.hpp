// errno as DOS sees it: the one table that turns the errno of a failed host call into a DOS
// error or a critical error, with what AH=59h answers after it, for the file services and
// the report's output alike. Pure functions: nothing here calls the host.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/hosted/host_failure.hpp"
#include "platform/machine.hpp"

namespace tidyrun::posix {

using hosted::HostFailure;

/// The table's row for an errno. DOS errors: ENOENT 2; ENOTDIR, ENAMETOOLONG, ELOOP 3;
/// EACCES, EPERM, EISDIR 5; EBUSY, ETXTBSY 5 with extended error 20h (sharing violation:
/// the file is in use); EBADF 6. Device failures are critical errors, with extended error
/// 13h more than the code: EROFS write-protected (00h); ENXIO, ENODEV, ENOMEDIUM and EAGAIN
/// not ready (02h); EIO general failure (0Ch), and EMFILE and ENFILE too, since a host out
/// of descriptors is no missing file. character_device says what the failing handle is.
/// None for an errno the table does not list: its caller says what that is.
std::optional<HostFailure> listed_host_failure(int error, bool character_device);

/// A failed file service: the table's row, or a general failure (0Ch) for an errno the
/// table does not list, with the errno behind it.
HostFailure failure_from_errno(int error, bool character_device = false);

} // namespace tidyrun::posix
