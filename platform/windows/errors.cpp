/*
 * Turns a Windows error number into the failure DOS would report, in two steps: a run of
 * consecutive numbers is converted by subtraction, and what lies outside it is looked up in a
 * constant table. The lookup answers nothing for an error it does not know, and the wrapper for
 * file services fills that gap with a general failure and adds the original number. Two small
 * tests beside them work on the raw number alone, without the table. Nothing here keeps state, so
 * calls may come in any order.
 */
#include "platform/windows/errors.hpp"

namespace tidyrun::windows {

namespace {

// The Windows error codes the table names, as winerror.h numbers them.
enum : std::uint32_t {
    file_not_found = 2,
    path_not_found = 3,
    too_many_open_files = 4,
    access_denied = 5,
    invalid_handle = 6,
    not_enough_memory = 8,
    out_of_memory = 14,
    invalid_drive = 15,
    no_more_files = 18,
    // This and general_failure have no row in the table: they are the two ends of the range that
    // listed_windows_failure converts by subtraction.
    write_protect = 19,
    general_failure = 31,
    sharing_violation = 32,
    lock_violation = 33,
    wrong_disk = 34,
    handle_disk_full = 39,
    not_supported = 50,
    bad_net_path = 53,
    device_not_exist = 55,
    net_name_deleted = 64,
    invalid_parameter = 87,
    broken_pipe = 109,
    disk_full = 112,
    invalid_name = 123,
    directory_not_empty = 145,
    bad_path_name = 161,
    file_name_exceeds_range = 206,
    no_data = 232,
    directory_name_invalid = 267,
    delete_pending = 303,
    device_removed = 1006,
    io_device = 1117,
    privilege_not_held = 1314,
    cannot_access_file = 1920,
    cannot_resolve_file_name = 1921,
};

// Windows's 34 less 19 is also 0Fh, but it needs a row of its own: 32 and 33 lie between it and
// the range, and those are DOS errors, not critical ones.
constexpr std::uint8_t invalid_disk_change = 0x0F;

// The columns are the Windows error, whether it is a critical error, its DOS or critical code, and
// the extended error, which is 0 in the critical rows. A row for 19 to 31 would never be reached,
// since the range is tested first.
constexpr hosted::HostErrorRow<std::uint32_t> table[] = {
    {file_not_found, false, dos_error::file_not_found, dos_error::file_not_found},
    {delete_pending, false, dos_error::file_not_found, dos_error::file_not_found},
    {path_not_found, false, dos_error::path_not_found, dos_error::path_not_found},
    {invalid_name, false, dos_error::path_not_found, dos_error::path_not_found},
    {bad_path_name, false, dos_error::path_not_found, dos_error::path_not_found},
    {file_name_exceeds_range, false, dos_error::path_not_found, dos_error::path_not_found},
    {directory_name_invalid, false, dos_error::path_not_found, dos_error::path_not_found},
    {invalid_drive, false, dos_error::path_not_found, dos_error::path_not_found},
    {bad_net_path, false, dos_error::path_not_found, dos_error::path_not_found},
    {cannot_access_file, false, dos_error::path_not_found, dos_error::path_not_found},
    {cannot_resolve_file_name, false, dos_error::path_not_found, dos_error::path_not_found},
    {access_denied, false, dos_error::access_denied, dos_error::access_denied},
    {not_supported, false, dos_error::access_denied, dos_error::access_denied},
    {invalid_parameter, false, dos_error::access_denied, dos_error::access_denied},
    {directory_not_empty, false, dos_error::access_denied, dos_error::access_denied},
    {privilege_not_held, false, dos_error::access_denied, dos_error::access_denied},
    {sharing_violation, false, dos_error::access_denied, dos_error::sharing_violation},
    {lock_violation, false, dos_error::access_denied, dos_error::lock_violation},
    {unix_link_error, false, dos_error::access_denied, dos_error::access_denied},
    {invalid_handle, false, dos_error::invalid_handle, dos_error::invalid_handle},
    {no_more_files, false, dos_error::no_more_files, dos_error::no_more_files},
    {wrong_disk, true, invalid_disk_change, 0},
    {device_not_exist, true, critical_error::not_ready, 0},
    {device_removed, true, critical_error::not_ready, 0},
    {net_name_deleted, true, critical_error::general_failure, 0},
    {io_device, true, critical_error::general_failure, 0},
    {too_many_open_files, true, critical_error::general_failure, 0},
    {not_enough_memory, true, critical_error::general_failure, 0},
    {out_of_memory, true, critical_error::general_failure, 0},
};

} // namespace

std::optional<hosted::HostFailure> listed_windows_failure(std::uint32_t error,
                                                          bool character_device) {
    // Windows numbers the device failures as DOS's critical errors, 13h higher.
    if (error >= write_protect && error <= general_failure)
        return hosted::critical_failure(static_cast<std::uint8_t>(error - write_protect),
                                        character_device);
    // An error without a row comes back empty, so a caller can tell it from a listed general
    // failure.
    return hosted::failure_in_table(table, error, character_device);
}

hosted::HostFailure failure_from_windows_error(std::uint32_t error, bool character_device) {
    // The fallback is built first, so an unlisted error still fails: a full disk (112) has no row
    // and ends as a general failure.
    hosted::HostFailure failure =
        hosted::critical_failure(critical_error::general_failure, character_device);
    if (std::optional<hosted::HostFailure> listed = listed_windows_failure(error, character_device))
        failure = *listed;
    // Set last, because taking the listed failure above replaces the whole object.
    failure.host_error = error;
    return failure;
}

// The result is a string literal, never null, so it may be kept and needs no freeing.
const char* own_error_text(std::uint32_t error) {
    if (error == unix_link_error)
        return "a symbolic link, and Wine would delete what it leads to: left as it is";
    return "";
}

bool write_loses_bytes(std::uint32_t error) {
    // None of these four has a row in the table, so a caller that wants them treated apart has to
    // ask here with the raw error, before it is converted.
    return error == handle_disk_full || error == disk_full || error == broken_pipe ||
           error == no_data;
}

} // namespace tidyrun::windows
