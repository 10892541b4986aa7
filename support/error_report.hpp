// The error report that ends the program by a condition, written once for the core and for
// the DOS machine's fault handlers: its text, its hex addresses and its way out through
// direct console output.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.hpp"

namespace tidyrun {

/// The exit code of a program that ends by a condition.
inline constexpr std::uint8_t exit_after_error = 255;

/// What the error report says between the condition's text and the address.
inline constexpr std::string_view error_report_place =
    " in line No line number in module TIDYRUN  at address ";

/// The upper-case hex digit of a value from 0 to 15.
inline char hex_digit(unsigned value) {
    return "0123456789ABCDEF"[value & 0xF];
}

/// The four upper-case hex digits of a 16-bit value, as the error report writes an address.
struct HexWord {
    char digits[4];
    std::string_view text() const { return {digits, sizeof digits}; }
};
HexWord hex_word(std::uint16_t value);

/// Writes text through direct console output (AH=06h), a byte at a time. False once the
/// device failed: the rest of text is not written.
bool write_direct(Machine& machine, std::string_view text);

/// Writes the error report of condition at address `at` through direct console output:
/// CR LF, the condition's text, " in line No line number in module TIDYRUN  at address ",
/// the segment and offset as SSSS:OOOO, CR LF. False once the device failed: the rest of the
/// report is not written.
bool write_error_report(Machine& machine, std::uint16_t condition, CodeAddress at);
/// The same, line_end in place of CR LF, where a host ends its text otherwise.
bool write_error_report(Machine& machine, std::uint16_t condition, CodeAddress at,
                        std::string_view line_end);

} // namespace tidyrun
