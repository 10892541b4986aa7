// The numbered error conditions and their fixed texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace tidyrun::condition {

inline constexpr std::uint8_t illegal_function_call = 5;
/// A processor overflow or divide error, which the program never causes; the DOS machine's
/// handlers report them before the program ends.
inline constexpr std::uint8_t overflow = 6;
inline constexpr std::uint8_t out_of_memory = 7;
inline constexpr std::uint8_t division_by_zero = 11;
inline constexpr std::uint8_t out_of_string_space = 14;
inline constexpr std::uint8_t string_formula_too_complex = 16;
inline constexpr std::uint8_t device_timeout = 24;
inline constexpr std::uint8_t device_fault = 25;
inline constexpr std::uint8_t out_of_paper = 27;
inline constexpr std::uint8_t bad_file_name_or_number = 52;
inline constexpr std::uint8_t file_not_found = 53;
inline constexpr std::uint8_t file_already_open = 55;
inline constexpr std::uint8_t device_io_error = 57;
inline constexpr std::uint8_t input_past_end_of_file = 62;
inline constexpr std::uint8_t bad_file_name = 64;
inline constexpr std::uint8_t too_many_files = 67;
inline constexpr std::uint8_t device_unavailable = 68;
inline constexpr std::uint8_t permission_denied = 70;
inline constexpr std::uint8_t disk_not_ready = 71;
inline constexpr std::uint8_t disk_media_error = 72;
inline constexpr std::uint8_t path_file_access_error = 75;
inline constexpr std::uint8_t path_not_found = 76;

/// The text of condition n, without a line end; "Unprintable error" for a number that has
/// no text.
std::string_view text(std::uint16_t n);

} // namespace tidyrun::condition
