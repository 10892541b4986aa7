// How host facts become DOS facts for drive C: errno values become DOS outcomes (through
// the errno table of errors.hpp), a stat and the user.DOSATTRIB extended attribute
// become DOS attributes, a time becomes the DOS date and time of a find record. Pure
// functions: nothing here calls the host.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>

#include "platform/machine.hpp"
#include "platform/posix/errors.hpp"

namespace tidyrun::posix {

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
