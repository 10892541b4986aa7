/*
 * Looks an errno up in one constant table to get its DOS outcome. One function passes on an empty
 * result for an errno without a row; the other builds on it and always has an answer. Neither
 * reads errno itself, so callers must save it before another call changes it.
 */
#include "platform/posix/errors.hpp"

#include <cerrno>

namespace tidyrun::posix {

namespace {

// Columns: errno, whether it is a critical error, the code, and the extended error, which critical
// rows leave at 0.
constexpr hosted::HostErrorRow<int> table[] = {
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
    {EROFS, true, critical_error::write_protected, 0},
    {ENXIO, true, critical_error::not_ready, 0},
    {ENODEV, true, critical_error::not_ready, 0},
#ifdef ENOMEDIUM
    {ENOMEDIUM, true, critical_error::not_ready, 0},
#endif
    {EAGAIN, true, critical_error::not_ready, 0},
    {EIO, true, critical_error::general_failure, 0},
    {EMFILE, true, critical_error::general_failure, 0},
    {ENFILE, true, critical_error::general_failure, 0},
};

} // namespace

std::optional<HostFailure> listed_host_failure(int error, bool character_device) {
    return hosted::failure_in_table(table, error, character_device);
}

HostFailure failure_from_errno(int error, bool character_device) {
    // The fallback stands unless a row replaces it: ENOSPC has none, so it stays a general
    // failure.
    HostFailure failure =
        hosted::critical_failure(critical_error::general_failure, character_device);
    if (std::optional<HostFailure> listed = listed_host_failure(error, character_device))
        failure = *listed;
    // Set last, because taking the row overwrites the whole failure, this field included.
    failure.host_error = static_cast<std::uint32_t>(error);
    return failure;
}

} // namespace tidyrun::posix
