// The report on the simulated PC: the fit rule, redirected bytes, and the console's screen
// model (wrapping, the window, control bytes, colours, modes).
#include "support/report.hpp"

#include <gtest/gtest.h>

#include "support/conditions.hpp"
#include "tests/unit/sim_run.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;
using test::repeat;
using test::run_as_program;

/// Prints each (text, line end?) pair, then ends the program normally.
struct Print {
    std::string text;
    // True prints with a line end; false leaves the line open, so the next text has to pass the
    // fit rule behind it.
    bool line;
};
// Returns the exit code: 0 when every print succeeded. A failed print ends the program at once
// through end_on_failure, and the texts after it are not printed.
int print_all(SimMachine& machine, const std::vector<Print>& prints) {
    return run_as_program(machine, [&](Runtime& runtime) {
        for (const Print& print : prints) {
            String text(std::string_view(print.text));
            auto done =
                print.line ? runtime.report.print_line(text) : runtime.report.print_text(text);
            runtime.program.end_on_failure(done);
        }
        runtime.program.end_program(0);
    });
}

// A text goes behind what the line holds only if both fit in 80 columns; otherwise a line end
// comes first and the text follows in one piece, however long. "Deleted:  " is 10 wide, so 70 fits
// and 71 does not; "File not found:  " is 17 and 17 + 63 = 80; "Cannot delete file:  " is 21 and
// 21 + 60 = 81, which splits.
TEST(RedirectedReport, FitRuleAndLineEnds) {
    struct Row {
        const char* name;
        std::vector<Print> prints;
        // Everything the program sends. The TAB rows show how the column is counted: after 7
        // characters a TAB leads to column 9, so 8 columns are used and 72 more fit while 73 do
        // not. After 7 further characters and a TAB 16 are used, and 64 fit.
        std::string bytes;
    } rows[] = {
        {"70 after Deleted fits exactly",
         {{"Deleted:  ", false}, {repeat('A', 70), true}},
         "Deleted:  " + repeat('A', 70) + "\r\n"},
        {"71 after Deleted starts a new line",
         {{"Deleted:  ", false}, {repeat('A', 71), true}},
         "Deleted:  \r\n" + repeat('A', 71) + "\r\n"},
        {"63 after File not found fits",
         {{"File not found:  ", false}, {repeat('B', 63), true}},
         "File not found:  " + repeat('B', 63) + "\r\n"},
        {"60 after Cannot delete file splits",
         {{"Cannot delete file:  ", false}, {repeat('C', 60), true}},
         "Cannot delete file:  \r\n" + repeat('C', 60) + "\r\n"},
        {"a long text at the start of a line is never broken",
         {{"Deleted:  ", false}, {repeat('D', 100), true}},
         "Deleted:  \r\n" + repeat('D', 100) + "\r\n"},
        {"empty line", {{"", true}}, "\r\n"},
        {"empty text beyond the width starts a line",
         {{repeat('E', 81), false}, {"", false}, {"x", true}},
         repeat('E', 81) + "\r\nx\r\n"},
        {"CR and LF each become CR LF", {{"a\rb\nc", true}}, "a\r\nb\r\nc\r\n"},
        {"TAB and BEL go out unchanged", {{"a\tb\ac", true}}, "a\tb\ac\r\n"},
        {"a CR far into a text ends its line",
         {{repeat('a', 12) + "\r" + repeat('b', 20), true}},
         repeat('a', 12) + "\r\n" + repeat('b', 20) + "\r\n"},
        {"an FF far into a text starts the column anew",
         {{repeat('c', 70) + "\f", false}, {repeat('d', 75), true}},
         repeat('c', 70) + "\f" + repeat('d', 75) + "\r\n"},
        {"a TAB counts to the console's tab stop",
         {{repeat('x', 7) + "\t", false}, {repeat('y', 72), true}},
         repeat('x', 7) + "\t" + repeat('y', 72) + "\r\n"},
        {"a TAB from column 8 reaches column 9, not 17",
         {{repeat('x', 7) + "\t" + repeat('z', 7) + "\t", false}, {repeat('y', 64), true}},
         repeat('x', 7) + "\t" + repeat('z', 7) + "\t" + repeat('y', 64) + "\r\n"},
        {"a TAB past the last stop starts a line for the next text",
         {{repeat('x', 7) + "\t", false}, {repeat('y', 73), true}},
         repeat('x', 7) + "\t\r\n" + repeat('y', 73) + "\r\n"},
    };
    // Without a room, as on DOS; with a room smaller than a word, one that fills mid-text,
    // and one that holds everything, as on a hosted machine.
    for (std::size_t lent : {0, 5, 11, 4096}) {
        // The same bytes are expected for every room size, so the way a text is cut into writes
        // must not show, neither in the line ends nor in the column count.
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", room of " + std::to_string(lent));
            SimMachine::Config config = test::redirected();
            config.lent_output_bytes = lent;
            SimMachine machine(config);
            EXPECT_EQ(print_all(machine, row.prints), 0);
            EXPECT_EQ(machine.output, row.bytes);
        }
    }
}

TEST(RedirectedReport, FortyColumnScreenNarrowsTheFitRule) {
    SimMachine::Config config = test::redirected();
    // Mode 1 has 40 columns. The text makes 10 + 31 = 41 and moves to a new line, though it would
    // fit on 80: the width comes from the screen even when the output goes elsewhere.
    config.mode = 1;
    SimMachine machine(config);
    print_all(machine, {{"Deleted:  ", false}, {repeat('A', 31), true}});
    EXPECT_EQ(machine.output, "Deleted:  \r\n" + repeat('A', 31) + "\r\n");
}

TEST(RedirectedReport, FullDiskLosesBytesAndTheRunGoesOn) {
    SimMachine machine(test::redirected());
    // The first 5 bytes are kept and the rest is dropped with a short count. Since that is no
    // failure, both prints succeed and the exit code stays 0.
    machine.lose_output_after(5);
    EXPECT_EQ(print_all(machine, {{"Deleted:  X", true}, {" 1  files deleted.", true}}), 0);
    EXPECT_EQ(machine.output, "Delet");
}

TEST(RedirectedReport, CriticalErrorStopsTheStringWhereItHappens) {
    SimMachine machine(test::redirected());
    // The fourth write call fails, and one call carries one byte here, so "abc" is out before it.
    // Code 0x09 on a character device becomes the out of paper condition.
    machine.fail(sim::Service::write_file, 4, sim::critical(0x09, true));
    int code = run_as_program(machine, [](Runtime& runtime) {
        runtime.program.arm_trap();
        if (!runtime.program.trapped(runtime.report.print_line("abcdef")))
            ADD_FAILURE() << "the print should have failed";
        EXPECT_EQ(runtime.program.error_number(), condition::out_of_paper);
        runtime.program.leave_trap();
        runtime.program.end_program(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(machine.output, "abc"); // the fourth byte failed, nothing after it was written
}

TEST(RedirectedReport, ColourLeavesNoTrace) {
    SimMachine machine(test::redirected());
    run_as_program(machine, [](Runtime& runtime) {
        // Setting a colour succeeds on redirected output too, so the program need not ask where
        // its output goes. It adds no bytes and writes nothing to the screen.
        runtime.program.end_on_failure(runtime.report.set_colour(11));
        runtime.program.end_on_failure(runtime.report.print_line("x"));
        runtime.program.end_program(0);
    });
    EXPECT_EQ(machine.output, "x\r\n");
    EXPECT_EQ(machine.row_text(0), "");
}

// ---- console mode ----------------------------------------------------------------------------

TEST(ConsoleReport, SeventyCharactersAfterDeletedFillTheRowWithoutABlankRow) {
    SimMachine machine;
    print_all(machine, {{"Deleted:  ", false}, {repeat('A', 70), true}, {"next", true}});
    EXPECT_EQ(machine.row_text(0), "Deleted:  " + repeat('A', 70));
    // 10 + 70 characters end exactly at column 80. The cursor must wait there instead of wrapping
    // at once, or the line end would move down a second time and leave row 1 blank.
    EXPECT_EQ(machine.row_text(1), "next");
    EXPECT_EQ(machine.cursor_position(0), std::make_pair(std::uint8_t{2}, std::uint8_t{0}));
}

TEST(ConsoleReport, LongTextWrapsAtTheRightEdge) {
    SimMachine machine;
    print_all(machine, {{"Deleted:  ", false}, {repeat('A', 100), true}});
    // The 100 characters do not fit behind the 10 and start on row 1, where the edge cuts them
    // into 80 and 20. row_text leaves out trailing blanks, so the two spaces after the colon do
    // not show.
    EXPECT_EQ(machine.row_text(0), "Deleted:");
    EXPECT_EQ(machine.row_text(1), repeat('A', 80));
    EXPECT_EQ(machine.row_text(2), repeat('A', 20));
    EXPECT_EQ(machine.cursor_position(0), std::make_pair(std::uint8_t{3}, std::uint8_t{0}));
}

TEST(ConsoleReport, LineEndOnTheBottomRowScrollsTheWindowOnly) {
    SimMachine::Config config;
    config.cursor_row = 10;
    SimMachine machine(config);
    // Fills the row below the window and the top row with a character and attribute that the
    // report does not use: the last row must keep both, and the top row must scroll away.
    const Cell marker{'#', 0x4E};
    for (std::uint8_t column = 0; column < 80; ++column) {
        machine.store_cells(0, 24, column, std::span<const Cell>(&marker, 1));
        machine.store_cells(0, 0, column, std::span<const Cell>(&marker, 1));
    }
    std::vector<Print> prints;
    for (int i = 0; i < 30; ++i) prints.push_back({"line " + std::to_string(i), true});
    print_all(machine, prints);
    EXPECT_EQ(machine.row_text(23), ""); // the bottom row of the window came in blank
    EXPECT_EQ(machine.row_text(22), "line 29");
    EXPECT_EQ(machine.row_text(0), "line 7");         // rows 1..24 moved up, the top row went
    EXPECT_EQ(machine.row_text(24), repeat('#', 80)); // the last row is never written
    EXPECT_EQ(machine.cell(0, 24, 0).attribute, 0x4E);
    EXPECT_EQ(machine.cursor_position(0), std::make_pair(std::uint8_t{23}, std::uint8_t{0}));
}

TEST(ConsoleReport, CursorOnTheLastRowScrollsBeforeTheFirstLine) {
    SimMachine::Config config;
    // Row 24 lies below the window, so nothing may be written there. The window moves up one row
    // first, which takes the P from row 23 to 22, and the text starts on the freed row 23.
    config.cursor_row = 24;
    SimMachine machine(config);
    const Cell earlier{'P', 0x07};
    machine.store_cells(0, 23, 0, std::span<const Cell>(&earlier, 1));
    print_all(machine, {{"first", false}});
    EXPECT_EQ(machine.row_text(22), "P");
    EXPECT_EQ(machine.row_text(23), "first");
    EXPECT_EQ(machine.row_text(24), "");
}

TEST(ConsoleReport, ControlBytes) {
    struct Row {
        const char* name;
        // Some literals are split after an escape because a following b would be read as another
        // hex digit: \x1cb is not \x1c and b.
        std::string text;
        std::vector<std::string> screen; // rows 0.. as they should read
        // Row and column from 0, while the names of the rows count columns from 1. In the second
        // row the stops are columns 1, 9 and 17: X goes to index 8, Y to index 16, and the cursor
        // ends at 17.
        std::pair<std::uint8_t, std::uint8_t> cursor;
        unsigned bells;
    } rows[] = {
        {"BEL rings and does not move", "ab\acd", {"abcd"}, {0, 4}, 1},
        {"TAB to the next stop, at least one space",
         "abc\tX\tY",
         {"abc     X       Y"},
         {0, 17},
         0},
        {"TAB from column 8 reaches 9", "1234567\tZ", {"1234567 Z"}, {0, 9}, 0},
        {"LF ends the line", "ab\ncd", {"ab", "cd"}, {1, 2}, 0},
        {"CR ends the line", "ab\rcd", {"ab", "cd"}, {1, 2}, 0},
        {"VT goes to the top row", "\n\nab\vX", {"X", "", "ab"}, {0, 1}, 0},
        {"FF blanks the window", "ab\ncd\fX", {"X", ""}, {0, 1}, 0},
        {"28 moves right",
         "a\x1c"
         "b",
         {"a b"},
         {0, 3},
         0},
        {"29 moves left",
         "ab\x1d"
         "X",
         {"aX"},
         {0, 2},
         0},
        {"29 at column 1 of the top row stays", "\x1dX", {"X"}, {0, 1}, 0},
        {"30 moves up", "\nab\x1eX", {"  X", "ab"}, {0, 3}, 0},
        {"30 on the top row stays", "a\x1eX", {"aX"}, {0, 2}, 0},
        {"31 moves down", "ab\x1fX", {"ab", "  X"}, {1, 3}, 0},
        {"other control bytes are shown",
         std::string("\x01\x08\x1b", 3),
         {"\x01\x08\x1b"},
         {0, 3},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine machine;
        run_as_program(machine, [&](Runtime& runtime) {
            // print_text, so no line end follows and the cursor stays where the last byte put it.
            // The movement codes can be checked by that alone: after "\nab" code 30 goes from row
            // 1 to row 0 in the same column, and X leaves the cursor at column index 3.
            runtime.program.end_on_failure(runtime.report.print_text(std::string_view(row.text)));
            runtime.program.end_program(0);
        });
        // Only the rows listed are compared. VT keeps what is on the screen, so "ab" is still on
        // row 2, while FF blanks it, so row 1 must read empty.
        for (std::size_t r = 0; r < row.screen.size(); ++r)
            EXPECT_EQ(machine.row_text(static_cast<std::uint8_t>(r)), row.screen[r]) << "row " << r;
        EXPECT_EQ(machine.cursor_position(0), row.cursor);
        EXPECT_EQ(machine.bells, row.bells);
    }
}

TEST(ConsoleReport, ControlBytesAtTheEdges) {
    SimMachine machine;
    run_as_program(machine, [&](Runtime& runtime) {
        // 28 from column 80 goes to column 1 of the next row; 29 back up to column 80.
        std::string text = repeat('a', 79) +
                           "\x1c"
                           "b" +
                           "\x1d\x1d"
                           "c" +
                           "\x1f";
        runtime.program.end_on_failure(runtime.report.print_text(std::string_view(text)));
        runtime.program.end_program(0);
    });
    EXPECT_EQ(machine.row_text(0), repeat('a', 79) + "c");
    EXPECT_EQ(machine.row_text(1), "b");
    // After b the cursor is in column 2 of row 1; the first 29 goes to column 1 and the second up
    // to column 80 of row 0, where c is written. The cursor waits in column 80 instead of
    // wrapping, so 31 moves it straight down to row 1, index 79. Had it wrapped, it would be on
    // row 2.
    EXPECT_EQ(machine.cursor_position(0), std::make_pair(std::uint8_t{1}, std::uint8_t{79}));
}

TEST(ConsoleReport, ColoursAreAttributes) {
    struct Row {
        const char* name;
        // 0 to 15 go into the low four bits of the attribute. 16 to 31 are the same colours
        // blinking, which is bit 7: 17 = 16 + 1 gives 0x80 + 0x01 = 0x81. The background stays 0.
        std::int16_t colour;
        std::uint8_t attribute;
    } rows[] = {
        {"light cyan", 11, 0x0B}, {"light grey", 7, 0x07},     {"black", 0, 0x00},
        {"white", 15, 0x0F},      {"blinking blue", 17, 0x81}, {"blinking white", 31, 0x8F},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine machine;
        run_as_program(machine, [&](Runtime& runtime) {
            runtime.program.end_on_failure(runtime.report.set_colour(row.colour));
            runtime.program.end_on_failure(runtime.report.print_line("x"));
            runtime.program.end_program(0);
        });
        EXPECT_EQ(machine.cell(0, 0, 0).attribute, row.attribute);
    }
}

TEST(ConsoleReport, ColourOutsideTheRangeFailsAndChangesNothing) {
    // The two values just outside the range 0 to 31.
    for (std::int16_t colour : {std::int16_t{32}, std::int16_t{-1}}) {
        SCOPED_TRACE(colour);
        SimMachine machine;
        run_as_program(machine, [&](Runtime& runtime) {
            // A valid colour first, so the attribute 0x0C at the end shows that the refused call
            // left the old colour in force.
            runtime.program.end_on_failure(runtime.report.set_colour(12));
            Completion set = runtime.report.set_colour(colour);
            // failure() may be asked only of a failed completion, so the check has to stop here.
            // Inside a lambda it leaves the lambda alone, not the test.
            ASSERT_FALSE(set);
            EXPECT_EQ(set.failure().condition, condition::illegal_function_call);
            runtime.program.end_on_failure(runtime.report.print_line("x"));
            runtime.program.end_program(0);
        });
        EXPECT_EQ(machine.cell(0, 0, 0).attribute, 0x0C);
    }
}

TEST(ConsoleReport, BorderIsSetOnlyWhereTheAdapterHasOne) {
    struct Row {
        Adapter adapter;
        std::uint8_t mode;
        unsigned border_sets;
    } rows[] = {
        {Adapter::cga, 3, 1}, {Adapter::monochrome, 7, 1}, {Adapter::hercules, 7, 1},
        {Adapter::ega, 3, 0}, {Adapter::vga, 3, 0},        {Adapter::mcga, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.adapter));
        SimMachine::Config config;
        config.adapter = row.adapter;
        config.mode = row.mode;
        SimMachine machine(config);
        run_as_program(machine, [](Runtime& runtime) {
            runtime.program.end_on_failure(runtime.report.set_colour(11));
            runtime.program.end_program(0);
        });
        EXPECT_EQ(machine.border_sets(), row.border_sets);
        // The border stays black although colour 11 was set: where the adapter has a border, the
        // one call sets it to 0 and not to the text colour.
        EXPECT_EQ(machine.border(), 0);
    }
}

TEST(ConsoleReport, ScreenSizes) {
    struct Row {
        const char* name;
        Adapter adapter;
        std::uint8_t mode;
        std::uint8_t rows;
        bool switched; // to 80 x 25 colour text at the first screen use
        std::uint8_t width;
        // The window leaves out the last row of the screen, so its bottom is the row count minus
        // 2: 23 of 25, 41 of 43, 48 of 50. A switched screen has 25 rows whatever it had before,
        // which gives 23.
        std::uint8_t window_bottom; // from 0
    } rows[] = {
        {"80x25 VGA", Adapter::vga, 3, 25, false, 80, 23},
        {"40x25 colour", Adapter::cga, 1, 25, false, 40, 23},
        {"80x50 VGA", Adapter::vga, 3, 50, false, 80, 48},
        {"80x43 EGA", Adapter::ega, 3, 43, false, 80, 41},
        {"80x50 on EGA is not supported", Adapter::ega, 3, 50, true, 80, 23},
        {"graphics mode", Adapter::vga, 0x12, 25, true, 80, 23},
        {"monochrome", Adapter::monochrome, 7, 25, false, 80, 23},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config;
        config.adapter = row.adapter;
        config.mode = row.mode;
        config.rows = row.rows;
        config.cursor_row = 5;
        SimMachine machine(config);
        std::vector<Print> prints;
        // 60 lines are more than the tallest window, 49 rows, can hold, so each screen size has to
        // scroll and the cursor ends on the bottom row of the window.
        for (int i = 0; i < 60; ++i) prints.push_back({std::to_string(i) + repeat('w', 45), true});
        print_all(machine, prints);
        EXPECT_EQ(machine.current_mode(), row.switched ? 3 : row.mode);
        EXPECT_EQ(machine.cursor_position(0).first, row.window_bottom);
        // The last text row is a 45-wide line, wrapped on a 40-column screen.
        std::string last = "59" + repeat('w', 45);
        // The last line has 2 + 45 = 47 characters. Its line end scrolled once more, so it stands
        // just above the bottom row; at 40 columns it takes two rows, with 40 characters and then
        // 7.
        if (row.width == 40) {
            EXPECT_EQ(machine.row_text(row.window_bottom - 2), last.substr(0, 40));
            EXPECT_EQ(machine.row_text(row.window_bottom - 1), last.substr(40));
        } else {
            EXPECT_EQ(machine.row_text(row.window_bottom - 1), last);
        }
        // The row below the window must still be empty after all the scrolling.
        EXPECT_EQ(machine.row_text(row.window_bottom + 1), "");
    }
}

TEST(ConsoleReport, CursorIsHiddenWhileWritingAndGivenBackAtTheEnd) {
    SimMachine::Config config;
    config.cursor_shape = 0x0D0E;
    // With page 1 on display, text and cursor have to go to that page, not to page 0.
    config.page = 1;
    SimMachine machine(config);
    print_all(machine, {{"one", true}, {"two", true}});
    auto& events = machine.events;
    auto hidden =
        std::find(events.begin(), events.end(), "set_cursor_shape " + std::to_string(0x2D0E));
    EXPECT_NE(hidden, events.end());
    EXPECT_EQ(machine.cursor_shape(), 0x0D0E);
    EXPECT_EQ(machine.cursor_position(1), std::make_pair(std::uint8_t{2}, std::uint8_t{0}));
    EXPECT_EQ(machine.row_text(0, 1), "one");
    EXPECT_NE(std::find(events.begin(), events.end(), "select_page 1"), events.end());
}

TEST(ConsoleReport, StartShapeWithStartBelowEndGivesTheNormalShape) {
    SimMachine::Config config;
    config.cursor_shape = 0x0E0D;
    SimMachine machine(config);
    print_all(machine, {{"x", true}});
    EXPECT_EQ(machine.cursor_shape(), 0x0607);
}

TEST(ConsoleReport, RedirectedRunWithoutColourLeavesTheScreenAlone) {
    SimMachine machine(test::redirected());
    print_all(machine, {{"x", true}});
    // Looks through the whole event list, start-up and termination included, so saving or
    // restoring the cursor would be caught as well as writing.
    for (const std::string& event : machine.events) {
        EXPECT_EQ(event.find("cursor"), std::string::npos) << event;
        EXPECT_EQ(event.find("scroll"), std::string::npos) << event;
        EXPECT_EQ(event.find("page"), std::string::npos) << event;
    }
}

} // namespace
} // namespace tidyrun
