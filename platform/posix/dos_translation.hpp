// How host facts become DOS facts for drive C: errno values become DOS outcomes, a stat
// and the user.DOSATTRIB extended attribute become DOS attributes, a time becomes the DOS
// date and time of a find record. Pure functions: nothing here calls the host.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>

#include "platform/machine.hpp"

namespace tidyrun::posix {

/// A failed host call as DOS reports it: the outcome (a DOS error or a critical error) and
/// what AH=59h answers after it.
struct HostFailure {
    Status status;
    std::uint16_t extended_error;
};

/// ENOENT 2; ENOTDIR, ENAMETOOLONG, ELOOP 3; EMFILE, ENFILE 4; EACCES, EPERM, EBUSY, EISDIR,
/// ETXTBSY 5 (the last two with extended error 20h, sharing violation: the file is in
/// use); EBADF 6. Device failures are critical errors: EROFS write-protected (00h); ENXIO,
/// ENODEV, ENOMEDIUM and EAGAIN not ready (02h); EIO and anything unforeseen general
/// failure (0Ch). character_device says what the failing handle is.
HostFailure failure_from_errno(int error, bool character_device = false);

/// The DOS attributes of a host entry from its stat (a link already followed): a regular
/// file without the owner-write bit is read-only, a name starting with '.' hidden, a
/// device, FIFO or socket system, a directory directory.
std::uint8_t attributes_from_stat(const struct stat& status, std::string_view host_name);

/// The attribute bits a user.DOSATTRIB value carries (read-only, hidden, system, archive),
/// or nothing when the value is not understood. It is read in the binary form (a hex text,
/// then the version and the attributes of that version) and, failing that, as the
/// leading text "0x..." alone.
std::optional<std::uint8_t> attributes_from_dosattrib(std::span<const std::uint8_t> value);

/// The time and date words of a find record, from a local time. Times before 1980 give
/// 1 January 1980, 00:00; times after 2107 give 31 December 2107, 23:59:58.
struct DosTimestamp {
    std::uint16_t time;
    std::uint16_t date;
};
DosTimestamp dos_timestamp(const std::tm& local);

} // namespace tidyrun::posix
