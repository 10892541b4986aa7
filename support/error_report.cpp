/*
 * Sends the error report to the console piece by piece, without assembling it first; both public
 * forms share one sequence and differ only in the line end they pass.
 */
#include "support/error_report.hpp"

#include "support/conditions.hpp"

namespace tidyrun {

HexWord hex_word(std::uint16_t value) {
    HexWord word;
    // Highest digit first: the shifts are 12, 8, 4, 0, and hex_digit masks off what remains above,
    // so 0x1A2F gives 1, A, 2, F.
    for (int i = 0; i < 4; ++i) word.digits[i] = hex_digit(value >> (12 - 4 * i));
    return word;
}

bool write_direct(Machine& machine, std::string_view text) {
    for (char byte : text)
        if (machine.direct_console_output(static_cast<std::uint8_t>(byte)).is_critical())
            return false;
    return true;
}

namespace {

constexpr std::string_view dos_line_end = "\r\n";

[[gnu::always_inline]] inline bool write_ended(Machine& machine, std::uint16_t condition,
                                               CodeAddress at, std::string_view line_end) {
    // The order is the report's layout, and && stops it at the first failed piece. Each HexWord
    // temporary lives until the whole expression ends, so the view from text() stays valid during
    // its write.
    return write_direct(machine, line_end) && write_direct(machine, condition::text(condition)) &&
           write_direct(machine, error_report_place) &&
           write_direct(machine, hex_word(at.segment).text()) && write_direct(machine, ":") &&
           write_direct(machine, hex_word(at.offset).text()) && write_direct(machine, line_end);
}

} // namespace

bool write_error_report(Machine& machine, std::uint16_t condition, CodeAddress at) {
    return write_ended(machine, condition, at, dos_line_end);
}

bool write_error_report(Machine& machine, std::uint16_t condition, CodeAddress at,
                        std::string_view line_end) {
    return write_ended(machine, condition, at, line_end);
}

} // namespace tidyrun
