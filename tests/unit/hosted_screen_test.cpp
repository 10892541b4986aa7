// The PC text screen as the POSIX machine draws it on a terminal: glyphs, colours and the
// sequences each screen service sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/hosted/attribute_sgr.hpp"
#include "platform/hosted/console_model.hpp"
#include "platform/hosted/cp437.hpp"
#include "platform/hosted/terminal_sink.hpp"

namespace tidyrun::hosted {
namespace {

// append_glyph adds to the string it is given, so starting from an empty one leaves exactly what
// one byte draws. The tests can then compare the whole result or count its code points.
std::string glyph(std::uint8_t byte, bool utf8) {
    std::string out;
    append_glyph(out, byte, utf8);
    return out;
}

/// The code points of a UTF-8 string; empty when it is not well formed.
std::vector<char32_t> decode_utf8(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the number of bytes that follow: 110 for one, 1110 for
        // two, so 0xE2 >> 4 is 14 and takes two. Anything else from 0x80 up, a stray continuation
        // byte or the lead of a four-byte form, gives -1 and is refused.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : -1;
        // The negative case must be tested first, before extra is added to the unsigned index. A
        // sequence cut short is refused too: a lone 0xC3 has i + 1 equal to the size. For ASCII
        // the limit is one higher, so the last byte of the text still passes.
        if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) return {};
        // The mask strips the length bits and keeps the payload, to which each following byte adds
        // six bits. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9, the letter é.
        char32_t point = extra == 0 ? lead : lead & (extra == 1 ? 0x1F : 0x0F);
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return {};
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(point);
        i += 1 + extra;
    }
    return points;
}

// Each byte is drawn twice, with and without UTF-8. Without it a printable ASCII byte stays
// itself, a byte with a blank look becomes a space, and the other glyphs become a question mark,
// so the text still takes one cell per byte.
TEST(Cp437Glyphs, BytesAreDrawnAsThePcDrawsThem) {
    struct Row {
        const char* name;
        std::uint8_t byte;
        const char* utf8;
        const char* plain; ///< on a terminal that does not take UTF-8
    } rows[] = {
        {"zero is blank", 0x00, " ", " "},
        {"smiling face", 0x01, "☺", "?"},
        {"bell byte is a bullet", 0x07, "•", "?"},
        {"tab byte", 0x09, "○", "?"},
        {"line feed byte", 0x0A, "◙", "?"},
        {"carriage return byte", 0x0D, "♪", "?"},
        {"escape byte is an arrow", 0x1B, "←", "?"},
        {"last control byte", 0x1F, "▼", "?"},
        {"blank", 0x20, " ", " "},
        {"letter", 0x41, "A", "A"},
        {"tilde", 0x7E, "~", "~"},
        {"delete byte is a house", 0x7F, "⌂", "?"},
        {"first high byte", 0x80, "Ç", "?"},
        {"e acute", 0x82, "é", "?"},
        {"peseta", 0x9E, "₧", "?"},
        {"light shade", 0xB0, "░", "?"},
        {"vertical line", 0xB3, "│", "?"},
        {"double cross", 0xCE, "╬", "?"},
        {"full block", 0xDB, "█", "?"},
        {"sharp s", 0xE1, "ß", "?"},
        {"micro", 0xE6, "µ", "?"},
        {"square", 0xFE, "■", "?"},
        {"last byte is a no-break space", 0xFF, "\u00A0", " "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(glyph(row.byte, true), row.utf8);
        EXPECT_EQ(glyph(row.byte, false), row.plain);
    }
}

TEST(Cp437Glyphs, EveryByteIsOneCellAndNoneIsAControlCharacter) {
    std::vector<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        std::vector<char32_t> points = decode_utf8(glyph(static_cast<std::uint8_t>(byte), true));
        // An assertion that ends the test, since points is empty when the glyph is not well-formed
        // UTF-8 and the next line reads its first element.
        ASSERT_EQ(points.size(), 1u);
        char32_t point = points[0];
        // Both control ranges are ruled out, 00h to 1Fh and 7Fh to 9Fh. U+00A0 lies just past the
        // second and has to pass, because byte FFh is drawn with it.
        EXPECT_FALSE(point < 0x20 || (point >= 0x7F && point < 0xA0)) << "control character";
        seen.push_back(point);
        std::string plain = glyph(static_cast<std::uint8_t>(byte), false);
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_TRUE(plain[0] >= 0x20 && plain[0] <= 0x7E);
    }
    // Apart from 0, drawn blank like 20h, every byte draws a glyph of its own.
    std::sort(seen.begin(), seen.end());
    // std::unique drops only neighbouring equals, hence the sort before it. Of 256 bytes, 00h and
    // 20h share U+0020, which leaves 255; FFh counts apart from them as U+00A0.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 255);
}

// The low four bits are the foreground, the next three the background and the top bit blinking:
// 4Eh is 14 on 4, so 93 and 41. The PC numbers blue 1 and red 4 where ANSI has 4 and 1, so the
// number cannot be passed through. Each sequence begins with 0, which clears whatever the previous
// attribute set. Light grey is left unsaid on black, but needs its 37 once a background is set.
TEST(AttributeSgr, PcColoursBecomeTheAnsiColoursOfTheSameName) {
    struct Row {
        const char* name;
        std::uint8_t attribute;
        const char* sgr;
    } rows[] = {
        {"light grey on black is the terminal's own colours", 0x07, "\x1b[0m"},
        {"light cyan", 0x0B, "\x1b[0;96m"},
        {"white", 0x0F, "\x1b[0;97m"},
        {"black on black", 0x00, "\x1b[0;30m"},
        {"blue", 0x01, "\x1b[0;34m"},
        {"green", 0x02, "\x1b[0;32m"},
        {"cyan", 0x03, "\x1b[0;36m"},
        {"red", 0x04, "\x1b[0;31m"},
        {"magenta", 0x05, "\x1b[0;35m"},
        {"brown is ANSI yellow", 0x06, "\x1b[0;33m"},
        {"dark grey", 0x08, "\x1b[0;90m"},
        {"light blue", 0x09, "\x1b[0;94m"},
        {"light red", 0x0C, "\x1b[0;91m"},
        {"yellow", 0x0E, "\x1b[0;93m"},
        {"light grey on blue keeps its grey", 0x17, "\x1b[0;37;44m"},
        {"black on light grey", 0x70, "\x1b[0;30;47m"},
        {"yellow on red", 0x4E, "\x1b[0;93;41m"},
        {"brown background", 0x60, "\x1b[0;30;43m"},
        {"blinking light cyan", 0x8B, "\x1b[0;96;5m"},
        {"blinking ordinary text", 0x87, "\x1b[0;5m"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sgr_for_attribute(row.attribute), row.sgr);
    }
}

// The text is taken byte by byte as PC character codes, not as UTF-8, so \x82 in a literal is one
// cell. The cast keeps bytes from 80h up from being negative where char is signed.
std::vector<Cell> cells_of(const std::string& text, std::uint8_t attribute) {
    std::vector<Cell> cells;
    for (char c : text) cells.push_back(Cell{static_cast<std::uint8_t>(c), attribute});
    return cells;
}

/// The PC text screen drawn on a terminal of rows and columns, as the POSIX machine has it.
struct Terminal {
    Terminal(std::uint8_t rows, std::uint8_t columns) : screen(sink, rows, columns) {}
    // Must stay declared before the screen: members are built in declaration order, and the
    // screen's constructor is handed this sink.
    TerminalSink sink{true};
    ConsoleModel screen;

    // Taking the output also empties it, so each expectation sees just what was sent since the
    // last call. Tests call it and drop the result to get set-up sequences out of the way.
    std::string take_output() { return sink.take_output(); }
    std::string_view redraw() { return sink.redraw(screen); }
    // Each call hands over a run of a single byte, so the cursor is placed again after every
    // character. A test about longer runs has to pass its whole text to the screen in one call.
    void teletype(std::uint8_t byte) { screen.teletype(std::span<const std::uint8_t>(&byte, 1)); }
};

// Start of the first service on a 25-row screen: region rows 1 to 24, autowrap off, the
// cursor back where the BIOS keeps it (here row 0, column 0).
constexpr const char* start_25 = "\x1b[1;24r\x1b[1;1H\x1b[?7l";

TEST(TerminalScreen, FirstServiceSetsTheWindowRegionAndAutowrapOffOnce) {
    Terminal terminal(25, 80);
    ConsoleModel& screen = terminal.screen;
    EXPECT_FALSE(screen.in_use());
    auto cells = cells_of("Hi", 0x07);
    screen.store_cells(2, 5, cells);
    // Rows and columns count from 0 in the model and from 1 in the sequences, so row 2, column 5
    // becomes 3;6.
    EXPECT_EQ(terminal.take_output(), std::string(start_25) + "\x1b[3;6H\x1b[0mHi");
    screen.store_cells(3, 0, cells);
    // Neither the start nor the rendition is repeated: the screen is already in use and attribute
    // 07h is still the current one.
    EXPECT_EQ(terminal.take_output(), "\x1b[4;1HHi");
}

TEST(TerminalScreen, RenditionIsSentOnlyWhereTheAttributeChanges) {
    Terminal terminal(25, 80);
    ConsoleModel& screen = terminal.screen;
    std::vector<Cell> cells = cells_of("TI", 0x0B);
    for (Cell cell : cells_of("--", 0x07)) cells.push_back(cell);
    screen.store_cells(0, 0, cells);
    // Both attributes come from one store, so the cursor is moved once and the second colour is
    // sent between the two runs without another move.
    EXPECT_EQ(terminal.take_output(), std::string(start_25) + "\x1b[1;1H\x1b[0;96mTI\x1b[0m--");
}

TEST(TerminalScreen, ControlBytesInCellsAreGlyphsNeverRawControls) {
    Terminal terminal(25, 80);
    ConsoleModel& screen = terminal.screen;
    (void)terminal.take_output();
    // The first use of the screen sends the start sequences. Making it here, and dropping its
    // output, leaves only the cell stores to be examined below.
    screen.set_cursor_position(0, 0);
    (void)terminal.take_output();
    std::vector<Cell> cells;
    for (int byte = 0; byte < 256; ++byte)
        cells.push_back(Cell{static_cast<std::uint8_t>(byte), 0x07});
    // The 256 cells are split by rows of 80, with 16 left for the fourth, because a store is cut
    // at the last column and does not go on to the next row.
    screen.store_cells(1, 0, std::span<const Cell>(cells).first(80));
    screen.store_cells(2, 0, std::span<const Cell>(cells).subspan(80, 80));
    screen.store_cells(3, 0, std::span<const Cell>(cells).subspan(160, 80));
    screen.store_cells(4, 0, std::span<const Cell>(cells).subspan(240));
    std::string out = terminal.take_output();
    // The only control byte is the ESC that begins each sequence.
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto byte = static_cast<unsigned char>(out[i]);
        // ESC is itself below 20h, so it must be accepted here and skipped before the check for
        // raw controls. Bytes from 80h up pass that check as parts of UTF-8 characters.
        if (byte == 0x1B) {
            ASSERT_LT(i + 1, out.size());
            EXPECT_EQ(out[i + 1], '[');
            continue;
        }
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "raw control byte " << int(byte);
    }
}

TEST(TerminalScreen, ScrollsUseTheRegionAndTheBackgroundOfTheAttribute) {
    struct Row {
        const char* name;
        // Rows count from 0 and both ends are included, so 0 to 23 is a window of 24 rows. A count
        // of 0, or one above the height, is sent as the full height: 30 becomes 24. For part of
        // the window, rows 2 to 4 become region 3;5. Setting a region moves the terminal's cursor,
        // so after the window's region is restored the cursor is put back too.
        std::uint8_t lines, attribute, top, bottom;
        const char* sent; ///< after the start
    } rows[] = {
        {"the window up one row", 1, 0x07, 0, 23, "\x1b[0m\x1b[1S"},
        {"the window blanked", 0, 0x07, 0, 23, "\x1b[0m\x1b[24S"},
        {"more lines than the window blanks it", 30, 0x07, 0, 23, "\x1b[0m\x1b[24S"},
        {"blue background comes in", 1, 0x1F, 0, 23, "\x1b[0;97;44m\x1b[1S"},
        {"part of the window, region set back after", 2, 0x07, 2, 4,
         "\x1b[0m\x1b[3;5r\x1b[2S\x1b[1;24r\x1b[1;1H"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Terminal terminal(25, 80);
        ConsoleModel& screen = terminal.screen;
        screen.scroll_up(row.lines, row.attribute, row.top, row.bottom);
        EXPECT_EQ(terminal.take_output(), std::string(start_25) + row.sent);
    }
}

// The bit is counted in the high byte of the shape: 26h has bit 5 set, 06h has not. The visible
// shapes differ in their scan lines, yet both send the same sequence.
TEST(TerminalScreen, CursorShapeBitFiveHidesTheCursor) {
    struct Row {
        const char* name;
        std::uint16_t shape;
        const char* sent;
    } rows[] = {
        {"normal shape", 0x0607, "\x1b[?25h"},
        {"hidden", 0x2607, "\x1b[?25l"},
        {"block", 0x0007, "\x1b[?25h"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Terminal terminal(25, 80);
        ConsoleModel& screen = terminal.screen;
        screen.set_cursor_shape(row.shape);
        EXPECT_EQ(terminal.take_output(), std::string(start_25) + row.sent);
    }
}

TEST(TerminalScreen, HandBackRestoresTheTerminalKeepingTheCursorWhereItIs) {
    Terminal terminal(25, 80);
    ConsoleModel& screen = terminal.screen;
    screen.hand_back();
    EXPECT_EQ(terminal.take_output(), "") << "a screen never used is left alone";

    screen.set_cursor_position(9, 0);
    (void)terminal.take_output();
    screen.hand_back();
    // Resetting the region moves the cursor, so it is saved with ESC 7 before and restored with
    // ESC 8 after. ESC 8 also brings back the saved rendition, which is why the colour reset
    // follows it. The literals are split because a digit directly after \x1b would be read as part
    // of the hex escape.
    EXPECT_EQ(terminal.take_output(), "\x1b"
                                      "7\x1b[r\x1b"
                                      "8\x1b[0m\x1b[?7h\x1b[?25h");
    EXPECT_FALSE(screen.in_use());
}

TEST(TerminalScreen, TeletypeWritesAtTheBiosCursorAndScrollsTheWholeScreen) {
    Terminal terminal(25, 40);
    ConsoleModel& screen = terminal.screen;
    // Setting the variable does not count as using the screen, so the teletype output below
    // carries no start sequences.
    screen.set_cursor_variable(24, 38);
    EXPECT_EQ(terminal.take_output(), "") << "the cursor variable sends nothing";

    terminal.teletype('A');
    EXPECT_EQ(terminal.take_output(), "\x1b[25;39H\x1b[0mA\x1b[25;40H");
    // The last column: the cursor goes on to the next row, which scrolls the whole screen,
    // the last row included (the region is the whole screen before the first screen use).
    terminal.teletype('B');
    EXPECT_EQ(terminal.take_output(), "\x1b[25;40HB\x1b[25;1H\n\x1b[25;1H");
    EXPECT_EQ(screen.cursor_row(), 24);
    EXPECT_EQ(screen.cursor_column(), 0);

    terminal.teletype(7);
    EXPECT_EQ(terminal.take_output(), "\a") << "the bell does not move the cursor";
    // On the last row the carriage return sends the first move to column 0. The line feed sends
    // the rest: a move, the newline that scrolls, and the cursor's place again, still row 24.
    terminal.teletype(13);
    terminal.teletype(10);
    EXPECT_EQ(terminal.take_output(), "\x1b[25;1H\x1b[25;1H\n\x1b[25;1H");
}

TEST(TerminalScreen, TeletypeScrollAfterTheFirstUseLeavesTheWindowRegionInPlace) {
    Terminal terminal(25, 80);
    ConsoleModel& screen = terminal.screen;
    screen.set_cursor_position(24, 0);
    EXPECT_EQ(terminal.take_output(), std::string(start_25) + "\x1b[25;1H");
    terminal.teletype(10);
    // Row 25 lies below the window's region, where a newline would scroll nothing. The region is
    // therefore widened to the whole screen for the newline and then set back, and the cursor is
    // placed last because each change of region moves it.
    EXPECT_EQ(terminal.take_output(), "\x1b[r\x1b[25;1H\n\x1b[1;24r\x1b[25;1H");
}

TEST(TerminalScreen, TeletypeDrawsEachRunOfBytesOnceWithinItsRow) {
    struct Row {
        const char* name;
        // On 40 columns, a run from column 38 has room for two characters, so "abcd" is split into
        // "ab" and "cd" on the next row. After "ab", a backspace takes the cursor from column 2 to
        // 1, sent as 4;2. A position of 30, 90 is brought back to 24, 39, so the one character
        // fills the last cell and scrolls the screen.
        std::uint8_t row, column; ///< the cursor variable before
        const char* typed;
        const char* sent;
    } rows[] = {
        {"a run is one move and its glyphs", 3, 0, "abc", "\x1b[4;1H\x1b[0mabc\x1b[4;4H"},
        {"a run reaching the last column goes on at the next row", 3, 38, "abcd",
         "\x1b[4;39H\x1b[0mab\x1b[5;1Hcd\x1b[5;3H"},
        {"control bytes end a run", 3, 0, "ab\bc\r\n", "\x1b[4;1H\x1b[0mab\x1b[4;2Hc\x1b[5;1H"},
        {"a bell between runs moves nothing", 3, 0, "a\ab",
         "\x1b[4;1H\x1b[0ma\a\x1b[4;2Hb\x1b[4;3H"},
        {"a cursor variable off the screen is on its last row and column", 30, 90, "x",
         "\x1b[25;40H\x1b[0mx\x1b[25;1H\n\x1b[25;1H"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Terminal terminal(25, 40);
        terminal.screen.set_cursor_variable(row.row, row.column);
        std::string typed = row.typed;
        // The whole text goes in as one call, since the grouping into runs happens within a call.
        terminal.screen.teletype(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
        EXPECT_EQ(terminal.take_output(), row.sent);
    }
}

TEST(TerminalScreen, CellsBeyondTheLastColumnAreCutAndKeptNowhere) {
    Terminal terminal(25, 40);
    ConsoleModel& screen = terminal.screen;
    // Columns 38 and 39 take W and X; Y and Z would fall on 40 and 41 and are cut.
    screen.store_cells(0, 38, cells_of("WXYZ", 0x70));
    EXPECT_EQ(terminal.take_output(),
              std::string("\x1b[1;24r\x1b[1;1H\x1b[?7l") + "\x1b[1;39H\x1b[0;30;47mWX");
    EXPECT_EQ(screen.row_cells(1)[0], Cell{}) << "the cut cells do not wrap to the next row";
    screen.store_cells(25, 0, cells_of("off", 0x07));
    EXPECT_EQ(terminal.take_output(), "") << "a row off the screen draws nothing";
}

// The blanks expected where a redraw fills out a row: after the two cells of "TI" on 40 columns,
// 38 of them.
std::string blanks(std::size_t count) {
    return std::string(count, ' ');
}

TEST(TerminalScreen, RedrawDrawsTheWindowFromItsFirstDrawnRowWithColoursAndCursor) {
    Terminal terminal(5, 40);
    ConsoleModel& screen = terminal.screen;
    screen.set_cursor_variable(2, 0);
    screen.store_cells(2, 0, cells_of("TI", 0x0B));
    // With five rows the window is rows 0 to 3. The scroll also brings in row 2 blank in 07h, so
    // the redraw sends it as 40 spaces.
    screen.scroll_up(1, 0x07, 0, 3); // the title moves up to row 1
    // Fourteen cells, the last being byte 82h, which the redraw sends as é; 26 blanks complete the
    // row.
    screen.store_cells(3, 0, cells_of("Deleted:  CAF\x82", 0x07));
    screen.set_cursor_shape(0x2607);
    screen.set_cursor_variable(3, 14);
    (void)terminal.take_output();

    // Region and autowrap again; rows 1 to 3 as drawn (row 0 never was, row 4 is not the
    // window's); the cursor hidden again and where the BIOS has it.
    EXPECT_EQ(terminal.redraw(), "\x1b[1;4r\x1b[?7l"
                                 "\x1b[2;1H\x1b[0;96mTI\x1b[0m" +
                                     blanks(38) + "\x1b[3;1H" + blanks(40) +
                                     "\x1b[4;1HDeleted:  CAF\u00e9" + blanks(26) +
                                     "\x1b[?25l\x1b[4;15H");
    EXPECT_EQ(terminal.take_output(), "") << "the redraw is its own bytes";
    // The rendition the redraw left is known: ordinary text needs no SGR.
    screen.store_cells(3, 14, cells_of("X", 0x07));
    EXPECT_EQ(terminal.take_output(), "\x1b[4;15HX");
}

TEST(TerminalScreen, RedrawFollowsTheRowsTheTeletypeScrolled) {
    Terminal terminal(3, 40);
    ConsoleModel& screen = terminal.screen;
    EXPECT_EQ(terminal.redraw(), "") << "a screen never used draws nothing";
    screen.set_cursor_position(1, 0);
    // The letter is drawn on row 1. The first line feed moves to row 2, the last one, and the
    // second scrolls the whole screen, so the redraw must show the letter on row 0 with the cursor
    // still on the last row.
    for (std::uint8_t byte : {'A', '\r', '\n', '\n'}) terminal.teletype(byte);
    (void)terminal.take_output();
    EXPECT_EQ(terminal.redraw(), "\x1b[1;2r\x1b[?7l\x1b[1;1H\x1b[0mA" + blanks(39) + "\x1b[2;1H" +
                                     blanks(40) + "\x1b[?25h\x1b[3;1H");
    screen.hand_back();
    (void)terminal.take_output();
    EXPECT_EQ(terminal.redraw(), "") << "a screen handed back draws nothing";
}

// The cells a character drawn as itself fills, on a terminal and on the Windows console,
// whose cell holds one UTF-16 unit.
TEST(ConsoleCells, EachCharacterFillsItsCells) {
    // A device whose cells hold one UTF-16 unit, as the Windows console's do; it shows
    // nothing, since only the cells' count is asked here.
    struct OneUnitSink final : ConsoleSink {
        void begin(const ConsoleModel&) override {}
        void clear(const ConsoleModel&) override {}
        void show_cursor(const ConsoleModel&) override {}
        void place_cursor(const ConsoleModel&) override {}
        void draw(const ConsoleModel&, std::uint8_t, std::uint8_t, std::span<const Cell>) override {
        }
        void scroll_up(const ConsoleModel&, std::uint8_t, std::uint8_t, std::uint8_t,
                       std::uint8_t) override {}
        void line_feed_scroll(const ConsoleModel&) override {}
        void ring_bell() override {}
        void hand_back(const ConsoleModel&) override {}
        // The one answer that matters here. U+1D400 is narrow but needs two UTF-16 units, so it
        // fills two cells on this device and one on the terminal.
        bool cells_hold_one_utf16_unit() const override { return true; }
    };
    struct Row {
        const char* name;
        char32_t character;
        std::uint8_t terminal;
        std::uint8_t console;
    };
    // The rows on either side of U+1100 pin the edge of a wide range, and U+302A checks that a
    // zero-width mark is not swallowed by the wide ranges around it.
    const Row rows[] = {
        {"ASCII", U'a', 1, 1},
        {"Latin", U'\u00E9', 1, 1},
        {"Cyrillic", U'\u041A', 1, 1},
        {"CJK", U'\u6587', 2, 2},
        {"Hangul", U'\uAC00', 2, 2},
        {"fullwidth form", U'\uFF21', 2, 2},
        {"emoji beyond the BMP", U'\U0001F600', 2, 2},
        {"narrow beyond the BMP", U'\U0001D400', 1, 2},
        {"combining mark", U'\u0301', 0, 0},
        {"zero-width space", U'\u200B', 0, 0},
        {"C1 control", U'\u009B', 0, 0},
        {"the last below a wide range", U'\u10FF', 1, 1},
        {"the first of a wide range", U'\u1100', 2, 2},
        {"a mark between two wide ranges", U'\u302A', 0, 0},
    };
    TerminalSink terminal_sink{true};
    OneUnitSink console_sink;
    ConsoleModel terminal(terminal_sink, 25, 80);
    ConsoleModel console(console_sink, 25, 80);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(terminal.character_cells(row.character), row.terminal);
        EXPECT_EQ(console.character_cells(row.character), row.console);
    }
}

// A wide character fills two cells: the terminal gets it once, its right half nothing,
// and a redraw shows it the same.
TEST(TerminalScreen, AWideCharacterIsSentOnceForItsTwoCells) {
    Terminal terminal(25, 80);
    ConsoleModel& screen = terminal.screen;
    screen.store_character(0, 0, U'\u6587', 0x07);
    screen.store_cells(0, 2, cells_of("x", 0x07));
    EXPECT_EQ(terminal.take_output(),
              std::string(start_25) + "\x1b[1;1H\x1b[0m\xE6\x96\x87\x1b[1;3Hx");
    // The second cell holds a marker instead of a character of its own, which lets drawing pass
    // over it.
    EXPECT_EQ(screen.shown_at(0, 1), ConsoleModel::wide_right_half);
    std::string_view redrawn = terminal.redraw();
    // The x must follow the character directly. A blank sent for the right half would come between
    // them and push the rest of the row one column on.
    EXPECT_NE(redrawn.find("\xE6\x96\x87x"), std::string_view::npos) << redrawn;
    // Stored over, the cells show their glyphs again.
    screen.store_cells(0, 0, cells_of("ab", 0x07));
    EXPECT_EQ(screen.shown_at(0, 0), ConsoleModel::glyph_of_byte);
    EXPECT_EQ(screen.shown_at(0, 1), ConsoleModel::glyph_of_byte);
}

} // namespace
} // namespace tidyrun::hosted
