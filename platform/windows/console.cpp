#include "platform/windows/console.hpp"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX // libstdc++ defines it too
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/hosted/cp437.hpp"

namespace tidyrun::windows {

namespace {

constexpr std::uint8_t ordinary_attribute = 0x07;
constexpr std::uint16_t normal_cursor_shape = 0x0607;
constexpr int most_rows = 255;

HANDLE console_of(void* handle) {
    return static_cast<HANDLE>(handle);
}

SHORT as_short(int value) {
    return static_cast<SHORT>(value);
}

CHAR_INFO cell_of(std::uint8_t byte, std::uint8_t attribute) {
    CHAR_INFO cell{};
    // Every glyph of code page 437 is in the Basic Multilingual Plane: one UTF-16 unit.
    cell.Char.UnicodeChar = static_cast<WCHAR>(hosted::cp437_character(byte));
    cell.Attributes = attribute;
    return cell;
}

/// A cell of a character drawn as itself. A wide one's halves both hold it, marked as the
/// console marks a wide character's leading and trailing cells; one beyond the Basic
/// Multilingual Plane, which no cell can hold, is U+FFFD in each of its two cells.
CHAR_INFO character_cell(const hosted::ConsoleModel& screen, std::uint8_t row, std::uint8_t column,
                         std::uint8_t attribute) {
    char32_t shown = screen.shown_at(row, column);
    bool right_half = shown == hosted::ConsoleModel::wide_right_half;
    if (right_half) shown = column > 0 ? screen.shown_at(row, column - 1) : U' ';
    CHAR_INFO cell{};
    cell.Attributes = attribute;
    if (shown > 0xFFFF) {
        cell.Char.UnicodeChar = static_cast<WCHAR>(0xFFFD);
        return cell;
    }
    cell.Char.UnicodeChar = static_cast<WCHAR>(shown);
    if (right_half)
        cell.Attributes |= COMMON_LVB_TRAILING_BYTE;
    else if (screen.character_cells(shown) == 2)
        cell.Attributes |= COMMON_LVB_LEADING_BYTE;
    return cell;
}

/// Writes cells as a block width cells wide at buffer column x, row y; the console clips
/// what falls outside the buffer.
void write_block(HANDLE console, std::span<const CHAR_INFO> cells, int width, int x, int y) {
    if (width <= 0 || cells.empty()) return;
    int height = static_cast<int>(cells.size()) / width;
    SMALL_RECT region{as_short(x), as_short(y), as_short(x + width - 1), as_short(y + height - 1)};
    WriteConsoleOutputW(console, cells.data(), COORD{as_short(width), as_short(height)},
                        COORD{0, 0}, &region);
}

/// The cells of count whole buffer rows from row y.
std::vector<CHAR_INFO> read_rows(HANDLE console, int width, int y, int count) {
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width) * count,
                                 cell_of(' ', ordinary_attribute));
    SMALL_RECT region{0, as_short(y), as_short(width - 1), as_short(y + count - 1)};
    ReadConsoleOutputW(console, cells.data(), COORD{as_short(width), as_short(count)}, COORD{0, 0},
                       &region);
    return cells;
}

/// Blanks count whole buffer rows from row y in the attribute.
void blank_rows(HANDLE console, int width, int y, int count, std::uint8_t attribute) {
    if (count <= 0) return;
    DWORD cells = static_cast<DWORD>(width) * static_cast<DWORD>(count);
    DWORD done = 0;
    FillConsoleOutputCharacterW(console, L' ', cells, COORD{0, as_short(y)}, &done);
    FillConsoleOutputAttribute(console, attribute, cells, COORD{0, as_short(y)}, &done);
}

} // namespace

std::optional<Console> Console::open(void* output_handle) {
    HANDLE console = console_of(output_handle);
    DWORD mode = 0;
    if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::nullopt;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return std::nullopt;

    Console screen;
    screen.handle_ = output_handle;
    screen.output_mode_ = mode;
    screen.top_ = info.srWindow.Top;
    screen.left_ = info.srWindow.Left;
    screen.window_rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    screen.buffer_width_ = info.dwSize.X;
    screen.buffer_height_ = info.dwSize.Y;
    screen.rows_ = static_cast<std::uint8_t>(std::clamp(screen.window_rows_, 2, most_rows));
    int window_columns = info.srWindow.Right - info.srWindow.Left + 1;
    screen.columns_ = window_columns < 80 ? 40 : 80;
    screen.found_attribute_ = info.wAttributes;

    int row = std::clamp(info.dwCursorPosition.Y - screen.top_, 0, screen.rows_ - 1);
    int column = std::clamp(info.dwCursorPosition.X - screen.left_, 0, screen.columns_ - 1);
    screen.found_cursor_ = CursorState{static_cast<std::uint8_t>(row),
                                       static_cast<std::uint8_t>(column), normal_cursor_shape};
    screen.console_cursor_row_ = screen.found_cursor_.row;
    screen.console_cursor_column_ = screen.found_cursor_.column;

    CONSOLE_CURSOR_INFO cursor;
    if (GetConsoleCursorInfo(console, &cursor)) {
        screen.found_cursor_size_ = cursor.dwSize;
        screen.found_cursor_visible_ = cursor.bVisible != FALSE;
    }
    return screen;
}

void Console::move_console_cursor() {
    SetConsoleCursorPosition(console_of(handle_), COORD{as_short(left_ + console_cursor_column_),
                                                        as_short(top_ + console_cursor_row_)});
}

void Console::clear(const hosted::ConsoleModel&) {
    blank_rows(console_of(handle_), buffer_width_, top_, rows_, ordinary_attribute);
}

void Console::show_cursor(const hosted::ConsoleModel& screen) {
    CONSOLE_CURSOR_INFO cursor{found_cursor_size_, screen.cursor_hidden() ? FALSE : TRUE};
    SetConsoleCursorInfo(console_of(handle_), &cursor);
}

void Console::place_cursor(const hosted::ConsoleModel& screen) {
    console_cursor_row_ = screen.cursor_row();
    console_cursor_column_ = screen.cursor_column();
    move_console_cursor();
}

void Console::scroll_up(const hosted::ConsoleModel&, std::uint8_t lines, std::uint8_t attribute,
                        std::uint8_t top, std::uint8_t bottom) {
    if (top == 0 && bottom >= rows_ - 2) {
        scroll_into_scrollback(lines, attribute, bottom);
        return;
    }
    // An inner area moves within the PC's columns, as on the PC; what leaves its top is lost.
    HANDLE console = console_of(handle_);
    int width = std::min<int>(columns_, buffer_width_ - left_);
    if (width <= 0) return;
    if (lines < bottom - top + 1) {
        SMALL_RECT source{as_short(left_), as_short(top_ + top + lines),
                          as_short(left_ + width - 1), as_short(top_ + bottom)};
        SMALL_RECT clip{as_short(left_), as_short(top_ + top), as_short(left_ + width - 1),
                        as_short(top_ + bottom)};
        CHAR_INFO fill = cell_of(' ', attribute);
        ScrollConsoleScreenBufferW(console, &source, &clip,
                                   COORD{as_short(left_), as_short(top_ + top)}, &fill);
    }
    // The console fills only what the move uncovers, which is not every row coming in when
    // the rows move by more than half the area: those are blanked here, always.
    std::vector<CHAR_INFO> blank(static_cast<std::size_t>(width), cell_of(' ', attribute));
    for (int row = bottom + 1 - lines; row <= bottom; ++row)
        write_block(console, blank, width, left_, top_ + row);
}

// Scrolling into the scrollback. The rows are moved the way any console program's output
// moves them, by the console's own line feed on the window's last row: where the screen
// buffer is taller than the window (a console window of Windows, 9001 rows by default) the
// window moves down over the buffer and the rows it leaves stay above it, to be scrolled
// back to; where the window is at the buffer's end the buffer's rows rotate, the oldest
// going; where the buffer is only the window (Wine's console on a terminal, a
// pseudo-console's) they rotate too, and the console passes that on to its terminal as a
// scroll, so the rows reach the terminal's history. A ScrollConsoleScreenBuffer call would
// only redraw the window's rows in place there, and moving the window by hand would need a
// second way for the buffer's end and a third for a terminal. The line feed moves every
// row of the window, so the rows below the area are read first and put back after it, and
// the rows coming in are blanked in the attribute; PC row 0 is then found top_ rows down.
void Console::scroll_into_scrollback(int lines, std::uint8_t attribute, int bottom) {
    HANDLE console = console_of(handle_);
    int last_window_row = top_ + window_rows_ - 1;
    int below = top_ + bottom + 1;
    int first_read = std::min(below, last_window_row);
    int read_count = last_window_row - first_read + 1;
    std::vector<CHAR_INFO> rows_below = read_rows(console, buffer_width_, first_read, read_count);
    int kept_rows = below <= last_window_row ? std::min(rows_ - 1 - bottom, read_count) : 0;

    // Wine scrolls its terminal only when it believes the terminal's cursor to be on the last
    // row, and moves that cursor only to show it: writing the last row back as it is puts
    // it there, whether the cursor is shown or not. Elsewhere that write changes nothing.
    std::span<const CHAR_INFO> last_row(rows_below);
    write_block(console, last_row.last(static_cast<std::size_t>(buffer_width_)), buffer_width_, 0,
                last_window_row);

    SetConsoleCursorPosition(console, COORD{as_short(left_), as_short(last_window_row)});
    bool processed = (output_mode_ & ENABLE_PROCESSED_OUTPUT) != 0;
    if (!processed) SetConsoleMode(console, output_mode_ | ENABLE_PROCESSED_OUTPUT);
    std::array<WCHAR, most_rows> line_feeds;
    line_feeds.fill(L'\n');
    DWORD written = 0;
    WriteConsoleW(console, line_feeds.data(), static_cast<DWORD>(lines), &written, nullptr);
    if (!processed) SetConsoleMode(console, output_mode_);
    // A line feed above the buffer's last row moves the cursor (and the window) down; one on
    // it moves the buffer's rows up instead.
    top_ += std::min(lines, buffer_height_ - 1 - last_window_row);

    blank_rows(console, buffer_width_, top_ + bottom + 1 - lines, lines, attribute);
    write_block(console,
                std::span<const CHAR_INFO>(rows_below)
                    .first(static_cast<std::size_t>(kept_rows) * buffer_width_),
                buffer_width_, 0, top_ + bottom + 1);
    move_console_cursor();
}

void Console::draw(const hosted::ConsoleModel& screen, std::uint8_t row, std::uint8_t column,
                   std::span<const Cell> cells) {
    std::vector<CHAR_INFO> drawn;
    drawn.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto at = static_cast<std::uint8_t>(column + i);
        drawn.push_back(screen.shown_at(row, at) == hosted::ConsoleModel::glyph_of_byte
                            ? cell_of(cells[i].character, cells[i].attribute)
                            : character_cell(screen, row, at, cells[i].attribute));
    }
    write_block(console_of(handle_), drawn, static_cast<int>(drawn.size()), left_ + column,
                top_ + row);
}

void Console::line_feed_scroll(const hosted::ConsoleModel&) {
    scroll_into_scrollback(1, ordinary_attribute, rows_ - 1);
}

void Console::ring_bell() {
    if ((output_mode_ & ENABLE_PROCESSED_OUTPUT) == 0) return;
    DWORD written = 0;
    WriteConsoleW(console_of(handle_), L"\a", 1, &written, nullptr);
}

void Console::hand_back(const hosted::ConsoleModel&) {
    HANDLE console = console_of(handle_);
    CONSOLE_CURSOR_INFO cursor{found_cursor_size_, found_cursor_visible_ ? TRUE : FALSE};
    SetConsoleCursorInfo(console, &cursor);
    SetConsoleTextAttribute(console, found_attribute_);
}

// ---- The keyboard ---------------------------------------------------------------------

namespace {

/// The code page 437 byte whose glyph the character is; '?' when none is.
std::uint8_t byte_of(char16_t character) {
    if (character < 0x80) return static_cast<std::uint8_t>(character);
    for (int byte = 0x80; byte < 0x100; ++byte)
        if (hosted::cp437_character(static_cast<std::uint8_t>(byte)) == character)
            return static_cast<std::uint8_t>(byte);
    return '?';
}

} // namespace

std::optional<std::uint8_t> dos_key(const KeyEvent& key) {
    if (!key.pressed) return std::nullopt;
    if (key.character != 0) return byte_of(key.character);
    std::uint16_t code = key.virtual_key;
    bool extended = (code >= VK_F1 && code <= VK_F12) ||
                    (code >= VK_PRIOR && code <= VK_DOWN) || // PgUp, PgDn, End, Home, arrows
                    code == VK_INSERT || code == VK_DELETE;
    bool letter_or_digit = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
    if (extended || (key.alt && letter_or_digit)) return std::uint8_t{0};
    return std::nullopt;
}

std::uint8_t flush_and_wait_for_key(void* input_handle) {
    HANDLE console = static_cast<HANDLE>(input_handle);
    FlushConsoleInputBuffer(console);
    for (;;) {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputW(console, &record, 1, &read)) return 0;
        if (read == 0 || record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
        KeyEvent key{event.bKeyDown != FALSE, event.wVirtualKeyCode,
                     static_cast<char16_t>(event.uChar.UnicodeChar),
                     (event.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
        if (std::optional<std::uint8_t> byte = dos_key(key)) return *byte;
    }
}

void flush_keyboard(void* input_handle) {
    FlushConsoleInputBuffer(static_cast<HANDLE>(input_handle));
}

} // namespace tidyrun::windows
