// The error report's bytes as the core and the DOS fault handlers write it, and the device
// that fails part way through it.
#include "support/error_report.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_machine.hpp"
#include "support/conditions.hpp"
#include "tests/unit/sim_run.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;

// Checks the exact bytes of the error report on direct console output, and what remains of it when
// the device fails on the way. Each row gives a condition, a code address and optionally the
// output call that fails; a fresh machine runs the report writer, and both its result and the
// bytes that got through are compared. A second test covers the four-digit hex words that the
// address is made of.
TEST(ErrorReportText, BytesRowByRow) {
    struct Row {
        const char* name;
        std::uint16_t condition;
        CodeAddress at;
        unsigned failing_byte; ///< the direct console output that fails, from 1; 0 for none
        // False as soon as one byte fails, even the last. The Overflow report is 75 bytes long, so
        // a failure at 75 still lets 74 through, up to the final carriage return.
        bool written;
        const char* bytes; ///< what reaches direct console output
    } rows[] = {
        {"a condition at a low address",
         condition::file_not_found,
         {0x0000, 0x0012},
         0,
         true,
         "\r\nFile not found in line No line number in module TIDYRUN  at address 0000:0012\r\n"},
        {"hex digits A to F in upper case",
         condition::disk_not_ready,
         {0xABCD, 0xEF09},
         0,
         true,
         "\r\nDisk not ready in line No line number in module TIDYRUN  at address ABCD:EF09\r\n"},
        {"a number without a text",
         200,
         {0x1000, 0xFFFF},
         0,
         true,
         "\r\nUnprintable error in line No line number in module TIDYRUN  at address "
         "1000:FFFF\r\n"},
        {"the device fails at the first byte", condition::overflow, {0x1234, 0x5678}, 1, false, ""},
        {"the device fails part way: the rest is not written",
         condition::overflow,
         {0x1234, 0x5678},
         6,
         false,
         "\r\nOve"},
        {"the device fails at the last byte",
         condition::overflow,
         {0x1234, 0x5678},
         75,
         false,
         "\r\nOverflow in line No line number in module TIDYRUN  at address 1234:5678\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine machine(test::redirected());
        // Calls are counted from 1, so 0 is free to mean a device that works throughout.
        if (row.failing_byte > 0)
            machine.fail(sim::Service::direct_console_output, row.failing_byte,
                         sim::critical(0x0A, true, 0x1F));
        EXPECT_EQ(write_error_report(machine, row.condition, row.at), row.written);
        EXPECT_EQ(machine.direct_output, row.bytes);
    }
}

TEST(ErrorReportText, HexWordsRowByRow) {
    struct Row {
        const char* name;
        std::uint16_t value;
        const char* digits;
    } rows[] = {
        {"zero keeps four digits", 0x0000, "0000"},
        {"every digit in its place", 0x1234, "1234"},
        {"letters in upper case", 0xABCD, "ABCD"},
        {"the largest value", 0xFFFF, "FFFF"},
    };
    // Width and case are fixed: 0 must give 0000 and not 0, or the address would lose its shape of
    // four digits, a colon and four digits.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hex_word(row.value).text(), row.digits);
    }
}

} // namespace
} // namespace tidyrun
