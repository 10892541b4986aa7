/*
 * Turns a host errno into the outcome a DOS call gives, paired with the extended error that goes
 * with it. Both entry points search one table, whose rows give either an ordinary DOS error or a
 * critical error. They differ for an errno the table lacks: one answers that it has none, the
 * other makes it a general failure. Nothing is recorded here; HostFailures keeps the values.
 */
#include "platform/posix/host_errors.hpp"

#include <cerrno>

namespace tidyrun::posix {

namespace {

/// INT 24h codes; AH=59h gives 13h more for the same failure.
constexpr std::uint8_t write_protected = 0x00;
constexpr std::uint8_t not_ready = 0x02;
constexpr std::uint8_t general_failure = 0x0C;
constexpr std::uint16_t critical_to_extended = 0x13;

struct Row {
    int error;
    bool critical;
    std::uint16_t code;     ///< the DOS error, or the critical-error code
    std::uint16_t extended; ///< for a DOS error; a critical error's follows from its code
};

// The first row with the errno wins. EBUSY and ETXTBSY are the rows whose two codes differ: the
// call returns access denied, and the extended error tells of the sharing violation.
constexpr Row table[] = {
    {ENOENT, false, dos_error::file_not_found, dos_error::file_not_found},
    {ENOTDIR, false, dos_error::path_not_found, dos_error::path_not_found},
    {ENAMETOOLONG, false, dos_error::path_not_found, dos_error::path_not_found},
    {ELOOP, false, dos_error::path_not_found, dos_error::path_not_found},
    {EACCES, false, dos_error::access_denied, dos_error::access_denied},
    {EPERM, false, dos_error::access_denied, dos_error::access_denied},
    {EISDIR, false, dos_error::access_denied, dos_error::access_denied},
    {EBUSY, false, dos_error::access_denied, dos_error::sharing_violation},
    {ETXTBSY, false, dos_error::access_denied, dos_error::sharing_violation},
    {EBADF, false, dos_error::invalid_handle, dos_error::invalid_handle},
    {EROFS, true, write_protected, 0},
    {ENXIO, true, not_ready, 0},
    {ENODEV, true, not_ready, 0},
#ifdef ENOMEDIUM
    {ENOMEDIUM, true, not_ready, 0},
#endif
    {EAGAIN, true, not_ready, 0},
    {EIO, true, general_failure, 0},
    {EMFILE, true, general_failure, 0},
    {ENFILE, true, general_failure, 0},
};

HostFailure critical(std::uint8_t code, bool character_device) {
    // For not_ready this is 0x02 + 0x13 = 0x15, for general_failure 0x0C + 0x13 = 0x1F.
    auto extended = static_cast<std::uint16_t>(code + critical_to_extended);
    return {Status::critical(CriticalError{code, character_device, extended}), extended};
}

} // namespace

std::optional<HostFailure> listed_host_failure(int error, bool character_device) {
    for (const Row& row : table) {
        if (row.error != error) continue;
        if (row.critical) return critical(static_cast<std::uint8_t>(row.code), character_device);
        return HostFailure{Status::dos_error(row.code), row.extended};
    }
    // Left empty rather than defaulted, so that a caller can tell an unlisted errno from one
    // listed as a general failure.
    return std::nullopt;
}

HostFailure failure_from_errno(int error, bool character_device) {
    if (std::optional<HostFailure> listed = listed_host_failure(error, character_device))
        return *listed;
    return critical(general_failure, character_device);
}

} // namespace tidyrun::posix
