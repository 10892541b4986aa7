/*
 * Turns a condition number into its fixed text by searching a constant table from the top. The
 * texts are string literals, so a returned view stays valid for the whole run.
 */
#include "support/conditions.hpp"

namespace tidyrun::condition {

namespace {
struct Entry {
    std::uint8_t number;
    std::string_view text;
};

// Each number has one row, so the order of the rows does not affect the result.
constexpr Entry table[] = {
    {illegal_function_call, "Illegal function call"},
    {overflow, "Overflow"},
    {out_of_memory, "Out of memory"},
    {division_by_zero, "Division by zero"},
    {out_of_string_space, "Out of string space"},
    {string_formula_too_complex, "String formula too complex"},
    {device_timeout, "Device timeout"},
    {device_fault, "Device fault"},
    {out_of_paper, "Out of paper"},
    {bad_file_name_or_number, "Bad file name or number"},
    {file_not_found, "File not found"},
    {file_already_open, "File already open"},
    {device_io_error, "Device I/O error"},
    {input_past_end_of_file, "Input past end of file"},
    {bad_file_name, "Bad file name"},
    {too_many_files, "Too many files"},
    {device_unavailable, "Device unavailable"},
    {permission_denied, "Permission denied"},
    {disk_not_ready, "Disk not ready"},
    {disk_media_error, "Disk-media error"},
    {path_file_access_error, "Path/File access error"},
    {path_not_found, "Path not found"},
};
} // namespace

// The 16-bit n is compared whole, never cut to the table's 8 bits: 261 (256 + 5) does not match 5
// and gets the fallback text.
std::string_view text(std::uint16_t n) {
    for (const Entry& entry : table)
        if (entry.number == n) return entry.text;
    return "Unprintable error";
}

} // namespace tidyrun::condition
