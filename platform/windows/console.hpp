// The Windows console as the PC's screen and keyboard: the console API calls (the W ones)
// that show each change of the PC text screen (platform/hosted/console_model.hpp) in the
// console's cells, and DOS's key wait over the console's input events. PC row r, column c is
// the screen buffer's cell (left + c, top + r) of the window found at the start; console
// attributes are PC text attributes, and each byte is drawn as its code page 437 glyph. No
// escape sequence is ever sent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/hosted/console_model.hpp"
#include "platform/machine.hpp"

namespace tidyrun::windows {

class Console final : public hosted::ConsoleSink {
  public:
    /// The console over an output handle (a HANDLE). Reads the window, the cursor, the
    /// cursor's look, the text attribute and the output mode once. None when the handle is
    /// not a console (GetConsoleMode fails) or its screen buffer cannot be read.
    static std::optional<Console> open(void* output_handle);

    /// The window's rows, from 2 to 255.
    std::uint8_t rows() const { return rows_; }
    /// The PC line width: 80, or 40 when the window is narrower than 80 columns.
    std::uint8_t columns() const { return columns_; }
    /// The cursor found at the start, relative to the window and clamped into the PC
    /// screen, with the colour adapter's normal shape 0607h.
    CursorState cursor() const { return found_cursor_; }

    /// Nothing: the console needs no mode of its own to be drawn on.
    void begin(const hosted::ConsoleModel&) override {}
    /// Every row of the screen blanked in 07h.
    void clear(const hosted::ConsoleModel& screen) override;
    /// Shown in the size it was found in, or hidden.
    void show_cursor(const hosted::ConsoleModel& screen) override;
    void place_cursor(const hosted::ConsoleModel& screen) override;
    /// The cells as one block.
    void draw(const hosted::ConsoleModel& screen, std::uint8_t row, std::uint8_t column,
              std::span<const Cell> cells) override;
    /// When the area is the text window (all rows but the last) or the whole screen, the
    /// rows leaving its top go to the console's scrollback (see the .cpp) and the rows below
    /// the area keep their cells; an inner area moves within the PC's columns, what leaves
    /// its top lost.
    void scroll_up(const hosted::ConsoleModel& screen, std::uint8_t lines, std::uint8_t attribute,
                   std::uint8_t top, std::uint8_t bottom) override;
    void line_feed_scroll(const hosted::ConsoleModel& screen) override;
    /// The console's own bell where the console processes output, else nothing (it would
    /// show the byte).
    void ring_bell() override;
    /// The cursor's visibility and size and the console's text attribute as they were found.
    void hand_back(const hosted::ConsoleModel& screen) override;
    /// A console cell holds one UTF-16 unit.
    bool cells_hold_one_utf16_unit() const override { return true; }

  private:
    Console() = default;

    /// Rows top..rows - 1 (the text window or the whole screen) move up by lines, which
    /// go to the scrollback; rows below bottom keep their cells.
    void scroll_into_scrollback(int lines, std::uint8_t attribute, int bottom);
    /// Moves the console's cursor to where it was last placed on the PC screen.
    void move_console_cursor();

    void* handle_ = nullptr;
    int top_ = 0;  ///< the buffer row of PC row 0; moves down when the window does
    int left_ = 0; ///< the buffer column of PC column 0
    int window_rows_ = 0;
    int buffer_width_ = 0;
    int buffer_height_ = 0;
    std::uint8_t rows_ = 25;
    std::uint8_t columns_ = 80;
    std::uint32_t output_mode_ = 0;

    CursorState found_cursor_{};
    std::uint32_t found_cursor_size_ = 25; ///< percent of the cell, as Windows keeps it
    bool found_cursor_visible_ = true;
    std::uint16_t found_attribute_ = 0x07;

    std::uint8_t console_cursor_row_ = 0; ///< where the console's cursor is on the PC screen
    std::uint8_t console_cursor_column_ = 0;
};

/// What a console key event says (KEY_EVENT_RECORD), as far as DOS cares.
struct KeyEvent {
    bool pressed = true;           ///< bKeyDown
    std::uint16_t virtual_key = 0; ///< wVirtualKeyCode
    char16_t character = 0;        ///< uChar.UnicodeChar
    bool alt = false;              ///< LEFT_ALT_PRESSED or RIGHT_ALT_PRESSED
};

/// The byte DOS's key wait gives for the event: its character as a code page 437 byte ('?'
/// where it has none), or 0 for a pressed key without a character that DOS gives a scan
/// code for (a function, cursor or editing key, or Alt with a letter or digit). None for a
/// release or a key alone (Shift, Ctrl, Alt, the locks, the Windows keys).
std::optional<std::uint8_t> dos_key(const KeyEvent& key);

/// INT 21h AX=0C07h on a console input handle (a HANDLE whose GetConsoleMode succeeds):
/// discards the input events waiting (FlushConsoleInputBuffer), then waits for the first
/// key event that dos_key gives a byte for, without echo, and gives that byte. Other events
/// are passed over. Gives 0 at once should the input not be read.
std::uint8_t flush_and_wait_for_key(void* input_handle);

/// INT 21h AX=0C00h on a console input handle: discards the input events waiting.
void flush_keyboard(void* input_handle);

} // namespace tidyrun::windows
