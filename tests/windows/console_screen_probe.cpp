// Drives the PC text screen on its own console through the console model and the Windows
// console's calls (Console), as the Windows machine does, and reads the console back
// (ReadConsoleOutputW, GetConsoleCursorInfo, GetConsoleScreenBufferInfo), checking exact cells,
// attributes and the cursor:
//   console_screen_probe.exe COLUMNS FOLDER KEYS
// COLUMNS is the line width the console's window must give (80 or 40). The console itself
// is checked first, then screen buffers made here, as tall as real Windows makes them.
// Halfway through, the probe creates FOLDER\ready and waits (at most a minute) for
// FOLDER\read, so that another program can read its console meanwhile. Every mismatch is
// a line in FOLDER\report; the exit code is 1 when there was any, else 0.
// Last, it waits for KEYS keys typed on the console, one at a time: it puts a key of its
// own in the console's input (which the wait must discard), creates FOLDER\key N (from 0),
// waits, and writes "key N: XXh", the byte it got, to the report.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX // libstdc++ defines it too
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hosted/console_model.hpp"
#include "platform/hosted/utf8.hpp"
#include "platform/windows/console.hpp"

using tidyrun::Cell;
using tidyrun::hosted::ConsoleModel;
using tidyrun::windows::Console;

namespace {

constexpr int wait_limit_ms = 60000;

std::FILE* report = nullptr;
int failures = 0;

void fail(const std::string& what) {
    ++failures;
    std::fprintf(report, "FAIL: %s\n", what.c_str());
    std::fflush(report);
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

/// UTF-16 text as UTF-8, for the report.
std::string utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) tidyrun::hosted::append_utf8(out, c);
    return out;
}

/// The PC text screen on a console, as the Windows machine has it: the model drawn through
/// the console's calls, its cursor starting where the console's was found.
struct Screen {
    explicit Screen(const Console& opened)
        : console(opened), model(console, console.rows(), console.columns()) {
        model.set_cursor_variable(console.cursor().row, console.cursor().column);
    }
    Console console;
    ConsoleModel model;
};

/// The screen over a console output handle; none where Console::open gives none.
std::unique_ptr<Screen> open_screen(HANDLE handle) {
    std::optional<Console> opened = Console::open(handle);
    if (!opened) return nullptr;
    return std::make_unique<Screen>(*opened);
}

void teletype(ConsoleModel& screen, std::uint8_t byte) {
    screen.teletype(std::span<const std::uint8_t>(&byte, 1));
}

std::vector<Cell> cells_of(const char* text, std::uint8_t attribute) {
    std::vector<Cell> cells;
    for (const char* at = text; *at != '\0'; ++at)
        cells.push_back(Cell{static_cast<std::uint8_t>(*at), attribute});
    return cells;
}

/// One buffer row as it is now.
std::vector<CHAR_INFO> buffer_row(HANDLE console, int width, int y) {
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width));
    SMALL_RECT region{0, static_cast<SHORT>(y), static_cast<SHORT>(width - 1),
                      static_cast<SHORT>(y)};
    if (!ReadConsoleOutputW(console, cells.data(), COORD{static_cast<SHORT>(width), 1}, COORD{0, 0},
                            &region))
        fail("ReadConsoleOutputW of buffer row " + std::to_string(y) + " failed");
    return cells;
}

/// Checks that buffer row y shows text from buffer column x on, then blanks up to x + width,
/// each cell in the attribute (text_attribute for the text's cells when given).
void expect_row(const std::string& where, HANDLE console, int buffer_width, int y, int x, int width,
                const std::u16string& text, WORD attribute, int text_attribute = -1) {
    std::vector<CHAR_INFO> cells = buffer_row(console, buffer_width, y);
    std::u16string shown;
    std::string wrong_attributes;
    for (int column = x; column < x + width && column < buffer_width; ++column) {
        const CHAR_INFO& cell = cells[static_cast<std::size_t>(column)];
        shown += static_cast<char16_t>(cell.Char.UnicodeChar);
        std::size_t at = static_cast<std::size_t>(column - x);
        WORD wanted = at < text.size() && text_attribute >= 0 ? text_attribute : attribute;
        if (cell.Attributes != wanted && wrong_attributes.empty())
            wrong_attributes = "column " + std::to_string(column - x) + " is " +
                               hex(cell.Attributes) + ", not " + hex(wanted);
    }
    std::u16string wanted_text = text;
    wanted_text.resize(shown.size(), u' ');
    if (shown != wanted_text)
        fail(where + ": row shows '" + utf8(shown) + "', not '" + utf8(wanted_text) + "'");
    if (!wrong_attributes.empty()) fail(where + ": " + wrong_attributes);
}

CONSOLE_SCREEN_BUFFER_INFO buffer_info(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) fail("GetConsoleScreenBufferInfo failed");
    return info;
}

/// Checks the console's cursor, relative to the window's top left corner.
void expect_console_cursor(const std::string& where, HANDLE console, int top, int left, int row,
                           int column) {
    CONSOLE_SCREEN_BUFFER_INFO info = buffer_info(console);
    int got_row = info.dwCursorPosition.Y - top;
    int got_column = info.dwCursorPosition.X - left;
    if (got_row != row || got_column != column)
        fail(where + ": console cursor at row " + std::to_string(got_row) + " column " +
             std::to_string(got_column) + ", not " + std::to_string(row) + " " +
             std::to_string(column));
}

void expect_cursor_info(const std::string& where, HANDLE console, DWORD size, BOOL visible) {
    CONSOLE_CURSOR_INFO info{};
    if (!GetConsoleCursorInfo(console, &info)) fail(where + ": GetConsoleCursorInfo failed");
    if (info.dwSize != size || (info.bVisible != FALSE) != (visible != FALSE))
        fail(where + ": cursor size " + std::to_string(info.dwSize) + " visible " +
             std::to_string(info.bVisible) + ", not " + std::to_string(size) + " " +
             std::to_string(visible));
}

std::u16string number_text(const char16_t* prefix, int number) {
    std::u16string text = prefix;
    if (number < 10) text += u'0';
    for (char c : std::to_string(number)) text += static_cast<char16_t>(c);
    return text;
}

// ---- The console itself ------------------------------------------------------------------

constexpr WORD found_attribute = 0x1E;
constexpr DWORD found_cursor_size = 50;

/// The rows 5..10 of one inner scroll: each shows "row N" or is blank ("").
struct InnerScroll {
    const char* name;
    std::uint8_t lines;
    std::uint8_t attribute;
    const char16_t* rows[6];
};

constexpr InnerScroll inner_scrolls[] = {
    {"by 2", 2, 0x1E, {u"row 7", u"row 8", u"row 9", u"row 10", u"", u""}},
    {"by 4, more than half", 4, 0x2F, {u"row 9", u"row 10", u"", u"", u"", u""}},
    {"by 0, blanking", 0, 0x4F, {u"", u"", u"", u"", u"", u""}},
    {"by 9, more than the area", 9, 0x5F, {u"", u"", u"", u"", u"", u""}},
};

void check_inner_scrolls(ConsoleModel& screen, HANDLE console, int top, int left, int width) {
    int columns = screen.columns();
    for (const InnerScroll& scroll : inner_scrolls) {
        std::string where = std::string("inner scroll ") + scroll.name;
        for (int row = 5; row <= 10; ++row) {
            std::string text = "row " + std::to_string(row);
            text.resize(static_cast<std::size_t>(columns), ' ');
            screen.store_cells(static_cast<std::uint8_t>(row), 0, cells_of(text.c_str(), 0x07));
        }
        screen.scroll_up(scroll.lines, scroll.attribute, 5, 10);
        for (int row = 5; row <= 10; ++row) {
            std::u16string text = scroll.rows[row - 5];
            WORD attribute = text.empty() ? scroll.attribute : 0x07;
            expect_row(where + ", row " + std::to_string(row), console, width, top + row, left,
                       columns, text, attribute);
        }
        expect_row(where + ", row 4 above it", console, width, top + 4, left, columns, u"", 0x07);
        expect_row(where + ", row 11 below it", console, width, top + 11, left, columns, u"", 0x07);
    }
}

void create_file(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

void wait_for_reader(const std::string& folder) {
    std::string read = folder + "\\read";
    create_file(folder + "\\ready");
    for (int waited_ms = 0; waited_ms < wait_limit_ms; waited_ms += 20) {
        if (GetFileAttributesA(read.c_str()) != INVALID_FILE_ATTRIBUTES) return;
        Sleep(20);
    }
    fail("nobody read the console within a minute");
}

void check_console(int expected_columns, const std::string& folder) {
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    // What the program finds: a cursor of its own, a size and a text attribute of its own.
    SetConsoleCursorPosition(console, COORD{5, 7});
    CONSOLE_CURSOR_INFO found_cursor{found_cursor_size, TRUE};
    SetConsoleCursorInfo(console, &found_cursor);
    SetConsoleTextAttribute(console, found_attribute);

    std::unique_ptr<Screen> opened = open_screen(console);
    if (!opened) {
        fail("the console did not open");
        return;
    }
    ConsoleModel& screen = opened->model;
    CONSOLE_SCREEN_BUFFER_INFO info = buffer_info(console);
    int top = info.srWindow.Top;
    int left = info.srWindow.Left;
    int width = info.dwSize.X;
    int rows = screen.rows();
    int columns = screen.columns();
    int last = rows - 1;
    if (rows != info.srWindow.Bottom - top + 1)
        fail("rows() is " + std::to_string(rows) + " in a window of " +
             std::to_string(info.srWindow.Bottom - top + 1));
    if (columns != expected_columns)
        fail("columns() is " + std::to_string(columns) + ", not " +
             std::to_string(expected_columns));
    tidyrun::CursorState cursor = opened->console.cursor();
    if (cursor.row != 7 || cursor.column != 5 || cursor.shape != 0x0607)
        fail("cursor() is row " + std::to_string(cursor.row) + " column " +
             std::to_string(cursor.column) + " shape " + hex(cursor.shape) + ", not 7 5 0607h");
    if (rows < 20) {
        fail("the window has fewer than 20 rows");
        return;
    }

    // The cursor hidden and shown again, in the size it was found in.
    screen.set_cursor_shape(0x2607);
    expect_cursor_info("hidden cursor", console, found_cursor_size, FALSE);
    screen.set_cursor_shape(0x0607);
    expect_cursor_info("shown cursor", console, found_cursor_size, TRUE);
    screen.set_cursor_shape(0x2607);

    // The mode set blanks every row in 07h, whatever was there, and homes the cursor.
    screen.store_cells(3, 3, cells_of("left over", 0x4E));
    screen.set_video_mode();
    for (int row = 0; row < rows; ++row)
        expect_row("after the mode set, row " + std::to_string(row), console, width, top + row, 0,
                   width, u"", 0x07);
    expect_console_cursor("after the mode set", console, top, left, 0, 0);

    // Glyphs beyond ASCII in attributes of their own; a run cut at the last column; the
    // cursor does not move.
    screen.store_cells(
        2, 3,
        std::vector<Cell>{{0x01, 0x1F}, {0x10, 0x0B}, {0xB0, 0x8E}, {0xDB, 0x1F}, {'A', 0x07}});
    std::vector<CHAR_INFO> row2 = buffer_row(console, width, top + 2);
    struct {
        int column;
        char16_t glyph;
        WORD attribute;
    } const glyphs[] = {{2, u' ', 0x07},      {3, u'\u263A', 0x1F}, {4, u'\u25BA', 0x0B},
                        {5, u'\u2591', 0x8E}, {6, u'\u2588', 0x1F}, {7, u'A', 0x07},
                        {8, u' ', 0x07}};
    for (const auto& glyph : glyphs) {
        const CHAR_INFO& cell = row2[static_cast<std::size_t>(left + glyph.column)];
        if (cell.Char.UnicodeChar != glyph.glyph || cell.Attributes != glyph.attribute)
            fail("row 2 column " + std::to_string(glyph.column) + " holds U+" +
                 hex(cell.Char.UnicodeChar) + " in " + hex(cell.Attributes) + ", not U+" +
                 hex(glyph.glyph) + " in " + hex(glyph.attribute));
    }
    screen.store_cells(3, static_cast<std::uint8_t>(columns - 2), cells_of("WXYZ", 0x70));
    expect_row("before a run cut at the last column", console, width, top + 3, left + columns - 3,
               1, u"", 0x07);
    expect_row("a run cut at the last column", console, width, top + 3, left + columns - 2, 2,
               u"WX", 0x70);
    if (width > left + columns)
        expect_row("nothing beyond the last column", console, width, top + 3, left + columns,
                   width - left - columns, u"", 0x07);
    expect_console_cursor("after storing cells", console, top, left, 0, 0);

    check_inner_scrolls(screen, console, top, left, width);

    // The text window scrolls by 3: its rows move up and the last row keeps its cells. The
    // rows are drawn from the bottom up, so that the last cells drawn are far from the last
    // row, as when a scroll comes before any text.
    screen.set_video_mode();
    screen.store_cells(static_cast<std::uint8_t>(last), 0, cells_of("STATUS ROW", 0x70));
    for (int row = last - 1; row >= 0; --row)
        screen.store_cells(
            static_cast<std::uint8_t>(row), 0,
            cells_of(("window " + std::string(row < 10 ? "0" : "") + std::to_string(row)).c_str(),
                     0x07));
    screen.set_cursor_position(12, 4);
    screen.scroll_up(3, 0x17, 0, static_cast<std::uint8_t>(last - 1));
    for (int row = 0; row < last - 3; ++row)
        expect_row("text window scroll, row " + std::to_string(row), console, width, top + row,
                   left, columns, number_text(u"window ", row + 3), 0x07);
    for (int row = last - 3; row < last; ++row)
        expect_row("text window scroll, blank row " + std::to_string(row), console, width,
                   top + row, left, columns, u"", 0x17);
    expect_row("text window scroll, the last row", console, width, top + last, left, columns,
               u"STATUS ROW", 0x07, 0x70);
    expect_console_cursor("text window scroll", console, top, left, 12, 4);

    // Teletype: a run that wraps from the second last row, a line feed on the last row that
    // scrolls the whole window, a back space, a bell.
    screen.set_cursor_variable(static_cast<std::uint8_t>(last - 1),
                               static_cast<std::uint8_t>(columns - 3));
    static const std::uint8_t typed[] = {'a', 'b', 'c', 'd', 'e', '\r', '\n',
                                         'x', 'y', 8,   'Z', 7,   '!'};
    screen.teletype(typed);
    expect_row("teletype, window row 0 after the scroll", console, width, top, left, columns,
               number_text(u"window ", 4), 0x07);
    expect_row("teletype, the wrapped run's start", console, width, top + last - 2,
               left + columns - 3, 3, u"abc", 0x07);
    expect_row("teletype, before the wrapped run", console, width, top + last - 2, left,
               columns - 3, u"", 0x17);
    expect_row("teletype, the wrapped run's end over the last row", console, width, top + last - 1,
               left, 2, u"de", 0x07);
    expect_row("teletype, what the wrapped run left of the last row", console, width,
               top + last - 1, left + 2, columns - 2, u"ATUS ROW", 0x07, 0x70);
    expect_row("teletype, the last row", console, width, top + last, left, columns, u"xZ!", 0x07);
    expect_console_cursor("teletype", console, top, left, last, 3);
    if (screen.cursor_row() != last || screen.cursor_column() != 3)
        fail("teletype left the cursor variable at row " + std::to_string(screen.cursor_row()) +
             " column " + std::to_string(screen.cursor_column()));

    // The reader reads this screen: glyphs in row 1, the cursor visible at row 10 column 6.
    screen.store_cells(1, 0,
                       std::vector<Cell>{{0x01, 0x1F}, {0x10, 0x0B}, {0xB0, 0x8E}, {0xDB, 0x1F}});
    screen.set_cursor_position(10, 6);
    screen.set_cursor_shape(0x0607);
    wait_for_reader(folder);

    // The hand-back gives the cursor's look and the text attribute back, the cursor stays.
    screen.set_cursor_shape(0x2607);
    SetConsoleTextAttribute(console, 0x4F);
    screen.hand_back();
    expect_cursor_info("after the hand-back", console, found_cursor_size, TRUE);
    if (buffer_info(console).wAttributes != found_attribute)
        fail("after the hand-back the text attribute is " + hex(buffer_info(console).wAttributes) +
             ", not " + hex(found_attribute));
    expect_console_cursor("after the hand-back", console, top, left, 10, 6);
}

// ---- Screen buffers taller than their window ----------------------------------------------

/// Buffer rows first..last show the row "buffer row N" from N = shown_from on, or are blank
/// (shown_from < 0), in the attribute.
struct Rows {
    int first;
    int last;
    int shown_from;
    WORD attribute;
};

enum class Scroll { text_window, teletype_line_feed };

struct TallBuffer {
    const char* name;
    int height;     ///< of an 80-column buffer with a window of 80 x 25
    int window_top; ///< where the window is at the start
    DWORD mode;     ///< the buffer's output mode
    Scroll scroll;
    std::uint8_t lines;
    int window_top_after;
    Rows rows[4];
};

constexpr DWORD processed = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

// The window has 25 rows; the text window is its rows 0..23. Rows that leave it stay above it.
constexpr TallBuffer tall_buffers[] = {
    {"the window moves down",
     100,
     10,
     processed,
     Scroll::text_window,
     3,
     13,
     {{0, 33, 0, 0x07}, {34, 36, -1, 0x17}, {37, 37, 34, 0x07}, {38, 99, 38, 0x07}}},
    {"the buffer's rows rotate",
     50,
     25,
     processed,
     Scroll::text_window,
     2,
     25,
     {{0, 46, 2, 0x07}, {47, 48, -1, 0x17}, {49, 49, 49, 0x07}, {0, -1, 0, 0}}},
    {"the window moves, then the rows rotate",
     40,
     14,
     processed,
     Scroll::text_window,
     3,
     15,
     {{0, 35, 2, 0x07}, {36, 38, -1, 0x17}, {39, 39, 38, 0x07}, {0, -1, 0, 0}}},
    {"the whole text window blanked",
     100,
     10,
     processed,
     Scroll::text_window,
     0,
     34,
     {{0, 33, 0, 0x07}, {34, 57, -1, 0x17}, {58, 58, 34, 0x07}, {59, 99, 59, 0x07}}},
    {"output not processed",
     100,
     10,
     0,
     Scroll::text_window,
     1,
     11,
     {{0, 33, 0, 0x07}, {34, 34, -1, 0x17}, {35, 35, 34, 0x07}, {36, 99, 36, 0x07}}},
    {"teletype's line feed on the last row",
     100,
     10,
     processed,
     Scroll::teletype_line_feed,
     1,
     11,
     {{0, 34, 0, 0x07}, {35, 35, -1, 0x07}, {36, 99, 36, 0x07}, {0, -1, 0, 0}}},
};

HANDLE make_buffer(int width, int height, int window_left, int window_top, int window_width,
                   const std::string& where) {
    HANDLE buffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE) {
        fail(where + ": CreateConsoleScreenBuffer failed");
        return buffer;
    }
    SMALL_RECT window{static_cast<SHORT>(window_left), static_cast<SHORT>(window_top),
                      static_cast<SHORT>(window_left + window_width - 1),
                      static_cast<SHORT>(window_top + 24)};
    if (!SetConsoleScreenBufferSize(buffer,
                                    COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}) ||
        !SetConsoleWindowInfo(buffer, TRUE, &window))
        fail(where + ": the buffer could not be sized");
    for (int y = 0; y < height; ++y) {
        std::u16string text = number_text(u"buffer row ", y);
        std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) {
            cells[static_cast<std::size_t>(x)].Char.UnicodeChar =
                x < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(x)] : L' ';
            cells[static_cast<std::size_t>(x)].Attributes = 0x07;
        }
        SMALL_RECT region{0, static_cast<SHORT>(y), static_cast<SHORT>(width - 1),
                          static_cast<SHORT>(y)};
        WriteConsoleOutputW(buffer, cells.data(), COORD{static_cast<SHORT>(width), 1}, COORD{0, 0},
                            &region);
    }
    return buffer;
}

void check_tall_buffer(const TallBuffer& test) {
    std::string where = test.name;
    HANDLE buffer = make_buffer(80, test.height, 0, test.window_top, 80, where);
    if (buffer == INVALID_HANDLE_VALUE) return;
    SetConsoleMode(buffer, test.mode);
    std::unique_ptr<Screen> opened = open_screen(buffer);
    if (!opened || opened->model.rows() != 25 || opened->model.columns() != 80) {
        fail(where + ": did not open as 80 x 25");
        CloseHandle(buffer);
        return;
    }
    if (test.scroll == Scroll::text_window) {
        opened->model.scroll_up(test.lines, 0x17, 0, 23);
    } else {
        opened->model.set_cursor_variable(24, 0);
        teletype(opened->model, '\n');
    }
    int window_top = buffer_info(buffer).srWindow.Top;
    if (window_top != test.window_top_after)
        fail(where + ": the window is at row " + std::to_string(window_top) + ", not " +
             std::to_string(test.window_top_after));
    for (const Rows& rows : test.rows) {
        for (int y = rows.first; y <= rows.last; ++y) {
            std::u16string text;
            if (rows.shown_from >= 0)
                text = number_text(u"buffer row ", rows.shown_from + y - rows.first);
            expect_row(where + ", buffer row " + std::to_string(y), buffer, 80, y, 0, 80, text,
                       rows.attribute);
        }
    }
    DWORD mode = 0;
    GetConsoleMode(buffer, &mode);
    if (mode != test.mode) fail(where + ": the output mode is left at " + hex(mode));
    // PC row 0 is now the window's first row.
    opened->model.store_cells(0, 0, cells_of("#", 0x07));
    if (buffer_row(buffer, 80, test.window_top_after)[0].Char.UnicodeChar != L'#')
        fail(where + ": PC row 0 is not the window's first row after the scroll");
    CloseHandle(buffer);
}

/// A cursor found outside the window is clamped into the PC screen; a window of 60 columns
/// gives the 40-column line width.
void check_clamped_cursor() {
    std::string where = "cursor outside a narrow window";
    HANDLE buffer = make_buffer(100, 60, 0, 10, 60, where);
    if (buffer == INVALID_HANDLE_VALUE) return;
    SetConsoleCursorPosition(buffer, COORD{70, 5});
    std::optional<Console> screen = Console::open(buffer);
    if (!screen) {
        fail(where + ": did not open");
    } else {
        tidyrun::CursorState cursor = screen->cursor();
        if (screen->columns() != 40 || screen->rows() != 25 || cursor.row != 0 ||
            cursor.column != 39)
            fail(where + ": " + std::to_string(screen->columns()) + " x " +
                 std::to_string(screen->rows()) + ", cursor at row " + std::to_string(cursor.row) +
                 " column " + std::to_string(cursor.column) + ", not 40 x 25 at 0 39");
    }
    CloseHandle(buffer);
}

void check_not_a_console() {
    HANDLE file = CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (Console::open(file)) fail("NUL opened as a console");
    if (Console::open(INVALID_HANDLE_VALUE)) fail("an invalid handle opened as a console");
    CloseHandle(file);
}

void check_keys(const std::string& folder, int count) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (int key = 0; key < count; ++key) {
        INPUT_RECORD pending{};
        pending.EventType = KEY_EVENT;
        pending.Event.KeyEvent.bKeyDown = TRUE;
        pending.Event.KeyEvent.wRepeatCount = 1;
        pending.Event.KeyEvent.wVirtualKeyCode = 'Q';
        pending.Event.KeyEvent.uChar.UnicodeChar = L'q';
        DWORD written = 0;
        if (!WriteConsoleInputW(input, &pending, 1, &written) || written != 1)
            fail("a key could not be put in the console's input");
        create_file(folder + "\\key " + std::to_string(key));
        std::uint8_t byte = tidyrun::windows::flush_and_wait_for_key(input);
        std::fprintf(report, "key %d: %s\n", key, hex(byte).c_str());
        std::fflush(report);
    }
    tidyrun::windows::flush_keyboard(input);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: console_screen_probe.exe COLUMNS FOLDER KEYS\n");
        return 2;
    }
    std::string folder = argv[2];
    std::string report_path = folder + "\\report";
    report = std::fopen(report_path.c_str(), "w");
    if (report == nullptr) {
        std::fprintf(stderr, "console_screen_probe: cannot write %s\n", report_path.c_str());
        return 2;
    }
    check_console(std::atoi(argv[1]), folder);
    for (const TallBuffer& test : tall_buffers) check_tall_buffer(test);
    check_clamped_cursor();
    check_not_a_console();
    check_keys(folder, std::atoi(argv[3]));
    std::fprintf(report, "%d failures\n", failures);
    std::fclose(report);
    return failures == 0 ? 0 : 1;
}
