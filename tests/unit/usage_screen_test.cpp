// The entry: the command tail decides, and the usage screen on the console and redirected.
#include <gtest/gtest.h>

#include "tests/unit/sim_run.hpp"
#include "tests/unit/usage_lines.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;

using test::title;
using test::usage_lines;

// The whole expected output, with CR LF after every line, the last included. Tests compare it with
// the complete output, so one extra or missing byte counts as a difference.
std::string usage_bytes() {
    std::string bytes;
    for (const std::string& line : usage_lines) bytes += line + "\r\n";
    return bytes;
}

TEST(UsageScreen, RedirectedIsEightPlainLines) {
    SimMachine::Config config = test::redirected();
    config.command_tail = " /?";
    SimMachine machine(config);
    EXPECT_EQ(test::run_whole_program(machine), 0);
    EXPECT_EQ(machine.output, usage_bytes());
    EXPECT_EQ(machine.row_text(0), ""); // nothing reached the screen
}

TEST(UsageScreen, ConsoleShowsTheTitleInLightCyan) {
    SimMachine::Config config;
    config.command_tail = " /?";
    // Starting below the top shows that the screen is written from the cursor's row onwards: eight
    // lines from row 3 fill rows 3 to 10, and the cursor ends on row 11.
    config.cursor_row = 3;
    SimMachine machine(config);
    // Row 24 is filled with a character and attribute that the usage screen does not use. Finding
    // it intact afterwards shows that the output neither scrolled the screen nor cleared it.
    const Cell marker{'#', 0x70};
    for (std::uint8_t column = 0; column < 80; ++column)
        machine.store_cells(0, 24, column, std::span<const Cell>(&marker, 1));

    EXPECT_EQ(test::run_whole_program(machine), 0);
    for (std::uint8_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(machine.row_text(3 + i), usage_lines[i]);
        std::uint8_t expected = i == 1 ? 0x0B : 0x07;
        for (std::uint8_t column = 0; column < usage_lines[i].size(); ++column)
            ASSERT_EQ(machine.cell(0, 3 + i, column).attribute, expected) << "column " << +column;
    }
    for (std::uint8_t column = 0; column < 80; ++column)
        ASSERT_EQ(machine.cell(0, 24, column), marker);
    // Termination puts the cursor on the row after the report and shows it again.
    EXPECT_EQ(machine.cursor_position(0), std::make_pair(std::uint8_t{11}, std::uint8_t{0}));
    EXPECT_EQ(machine.cursor_shape(), 0x0607);
}

// Leading blanks are dropped, but what follows must be exactly "/?": even one blank after it means
// a normal run.
TEST(CommandTail, OnlyTheExactRequestShowsTheUsageScreen) {
    struct Row {
        const char* name;
        std::string tail;
        bool usage;
    } rows[] = {
        {"blank then request", " /?", true},
        {"several blanks", "    /?", true},
        {"request alone", "/?", true},
        {"text after CR is not part of the tail", " /?\rjunk", true},
        {"NUL ends the tail", std::string(" /?\0x", 5), true},
        {"blank after the request", " /? ", false},
        {"second argument", " /? X", false},
        {"tab in front", "\t/?", false},
        {"other switch /H", " /H", false},
        {"other switch -?", " -?", false},
        {"lone question mark", " ?", false},
        {"empty tail", "", false},
        {"blanks only", "   ", false},
        {"lower case folds but changes nothing", " /h", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config = test::redirected();
        config.command_tail = row.tail;
        SimMachine machine(config);
        // The exit code is ignored, because the tails that are not a request go on to a normal
        // run. Only the output tells the two paths apart.
        test::run_whole_program(machine);
        EXPECT_EQ(machine.output == usage_bytes(), row.usage) << machine.output;
    }
}

// Calls command_tail directly, to see the text that the whole-program test can judge only by its
// effect. Example: "  ab c  " before the CR becomes "AB C  ", losing only the blanks in front.
TEST(CommandTail, BlanksSkippedLettersUpperCasedCopiedToCarriageReturn) {
    struct Row {
        const char* name;
        std::string dos_tail;
        std::string tail;
    } rows[] = {
        {"leading blanks skipped, inner and trailing kept", "  ab c  \r", "AB C  "},
        {"tabs are not skipped", " \tx\r", "\tX"},
        {"bytes above 7Fh unchanged", " \x82\xe9z\r", "\x82\xe9Z"},
        {"stops at NUL", std::string(" a\0b\r", 5), "A"},
        {"blanks only", "    \r", ""},
        {"no CR at all", " abc", "ABC"},
    };
    std::vector<std::uint8_t> storage(4096);
    StringSpace strings(storage);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built from the string's full length, so a NUL inside a row reaches command_tail, and the
        // bytes after it show that copying stops there.
        std::vector<std::uint8_t> dos_tail(row.dos_tail.begin(), row.dos_tail.end());
        Result<String> tail = command_tail(strings, dos_tail);
        ASSERT_TRUE(tail);
        auto bytes = strings.bytes(tail.value());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), row.tail);
        strings.release(tail.value());
    }
}

} // namespace
} // namespace tidyrun
