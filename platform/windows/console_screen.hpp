// The PC text screen drawn on a Windows console through the console API: each BIOS screen
// service becomes the console calls (the W ones) that make the console show the same cells.
// PC row r, column c is the screen buffer's cell (left + c, top + r) of the window found at
// the start; console attributes are PC text attributes, and each byte is drawn as its code
// page 437 glyph. No escape sequence is ever sent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/machine.hpp"

namespace tidyrun::windows {

class ConsoleScreen {
  public:
    /// The screen over a console output handle (a HANDLE). Reads the window, the cursor, the
    /// cursor's look, the text attribute and the output mode once. None when the handle is
    /// not a console (GetConsoleMode fails) or its screen buffer cannot be read.
    static std::optional<ConsoleScreen> open(void* output_handle);

    /// The window's rows, from 2 to 255.
    std::uint8_t rows() const { return rows_; }
    /// The PC line width: 80, or 40 when the window is narrower than 80 columns.
    std::uint8_t columns() const { return columns_; }
    /// The cursor found at the start, relative to the window and clamped into the PC
    /// screen, with the colour adapter's normal shape 0607h.
    CursorState cursor() const { return found_cursor_; }

    /// INT 10h AH=00h: blanks every row of the screen in attribute 07h; cursor home.
    void set_video_mode();
    /// INT 10h AH=01h: bit 5 of the start line hides the cursor, otherwise it is shown in
    /// the size it was found in.
    void set_cursor_shape(std::uint16_t shape);
    /// INT 10h AH=02h: places the cursor (from 0); it is also where teletype goes on.
    void set_cursor_position(std::uint8_t row, std::uint8_t column);
    /// The BIOS cursor variable: where the next teletype byte goes. No console call.
    void set_cursor_variable(std::uint8_t row, std::uint8_t column);
    /// INT 10h AH=06h over the full width: rows top..bottom move up by lines (0 or more than
    /// the area blanks it), rows coming in blank in the attribute. The cursor stays. When
    /// the area is the text window (all rows but the last) or the whole screen, the rows
    /// leaving its top go to the console's scrollback (see the .cpp) and the rows below
    /// the area keep their cells.
    void scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                   std::uint8_t bottom);
    /// Video memory: the cells from (row, column) on, each its glyph in its attribute, cut
    /// at the last column. The cursor does not move.
    void store_cells(std::uint8_t row, std::uint8_t column, std::span<const Cell> cells);
    /// The BIOS teletype (what DOS console output comes to): BEL rings the console's bell
    /// where the console processes output (else nothing), BS goes one column left, CR to
    /// column 0, LF one row down, scrolling the whole screen on the last row; any other byte
    /// is drawn as its glyph in attribute 07h at the cursor variable, which moves on, to the
    /// next row after the last column. The cursor is placed where teletype ends.
    void teletype(std::uint8_t byte);
    /// The same for a run of bytes, drawn in as few console calls as the run allows.
    void teletype(std::span<const std::uint8_t> bytes);
    /// Termination: the cursor's visibility and size and the console's text attribute as
    /// they were found. The cursor stays where the program left it.
    void hand_back();

    /// Where the next teletype byte goes.
    std::uint8_t cursor_row() const { return cursor_row_; }
    std::uint8_t cursor_column() const { return cursor_column_; }

  private:
    ConsoleScreen() = default;

    /// Rows top..rows - 1 (the text window or the whole screen) move up by lines, which
    /// go to the scrollback; rows below bottom keep their cells.
    void scroll_into_scrollback(int lines, std::uint8_t attribute, int bottom);
    /// Moves the console's cursor to where the PC screen's cursor is.
    void place_cursor();
    /// Draws bytes (no control among them) from the cursor variable on, within one row.
    void draw_run(std::span<const std::uint8_t> bytes);
    /// The cursor variable's line feed: one row down, scrolling on the last row.
    void line_feed();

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

    std::uint8_t cursor_row_ = 0; ///< the cursor variable, for teletype
    std::uint8_t cursor_column_ = 0;
    std::uint8_t console_cursor_row_ = 0; ///< where the console's cursor is on the PC screen
    std::uint8_t console_cursor_column_ = 0;
};

} // namespace tidyrun::windows
