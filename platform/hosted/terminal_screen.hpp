// The PC text screen drawn on a terminal: each BIOS screen service becomes the ECMA-48
// sequence that makes the terminal show the same. This only composes the bytes; the machine
// sends them, one write per service. It keeps the screen's cells too, so that the screen can
// be drawn again after the terminal was given back meanwhile.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.hpp"

namespace tidyrun::hosted {

/// What gives the terminal back its modes once the screen was used. Resetting the region
/// homes the cursor, so the cursor is saved and restored around it.
inline constexpr char terminal_restore_sequence[] = "\x1b"
                                                    "7"      // save the cursor
                                                    "\x1b[r" // region: the whole screen
                                                    "\x1b"
                                                    "8"          // restore the cursor
                                                    "\x1b[0m"    // ordinary rendition
                                                    "\x1b[?7h"   // autowrap on
                                                    "\x1b[?25h"; // cursor shown

class TerminalScreen {
  public:
    /// A screen of rows (at least 2) on a terminal, with the PC line width columns (40 or
    /// 80); utf8 tells whether the terminal takes UTF-8 glyphs.
    TerminalScreen(std::uint8_t rows, std::uint8_t columns, bool utf8);

    /// INT 10h AH=00h: clears the whole screen in the ordinary colours; cursor home.
    void set_video_mode();
    /// INT 10h AH=01h: bit 5 of the start line hides the cursor, otherwise it is shown.
    void set_cursor_shape(std::uint16_t shape);
    /// INT 10h AH=02h: places the cursor (from 0).
    void set_cursor_position(std::uint8_t row, std::uint8_t column);
    /// The BIOS cursor variable: where the next teletype byte goes. Sends nothing.
    void set_cursor_variable(std::uint8_t row, std::uint8_t column);
    /// INT 10h AH=06h over the full width: rows top..bottom move up by lines (0 or more than
    /// the area blanks it), rows coming in blank in the attribute's background.
    void scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                   std::uint8_t bottom);
    /// Video memory: the cells from (row, column) on, each its glyph in its attribute. The
    /// cursor the BIOS keeps does not move.
    void store_cells(std::uint8_t row, std::uint8_t column, std::span<const Cell> cells);
    /// The BIOS teletype (what DOS console output comes to): BEL rings the bell, BS goes one
    /// column left, CR to column 0, LF one row down, scrolling the whole screen on the last
    /// row; any other byte is drawn as its glyph at the cursor, in the ordinary colours, and
    /// the cursor moves on, to the next row after the last column.
    void teletype(std::uint8_t byte);
    /// After the terminal was given back meanwhile (a suspended run continued): the region,
    /// autowrap off, every row of the text window from the first the screen drew on down
    /// to its bottom with its cells and attributes, the cursor's visibility and place. Rows
    /// above that one, the last row and the scrollback stay the terminal's. Empty when the
    /// screen is not in use. It never allocates: it may run in a signal handler, provided
    /// no other member is running (composing() tells) and the view is not in use.
    std::string_view redraw();
    /// Whether a service is composing bytes that take_output has not taken yet (a redraw
    /// included). A signal handler reads it; it is set and cleared by this thread only.
    bool composing() const { return composing_ != 0; }
    /// Termination: the terminal restore sequence, so the region is the whole screen again
    /// and the cursor stays where it is. Nothing when the screen was never used.
    void hand_back();

    /// The bytes composed since the last call, which the caller sends in one write.
    std::string take_output() {
        std::string taken = std::exchange(out_, std::string{});
        composing_ = 0;
        return taken;
    }

    bool started() const { return started_; }
    std::uint8_t cursor_row() const { return cursor_row_; }
    std::uint8_t cursor_column() const { return cursor_column_; }

  private:
    /// The first service that changes the screen sets the scrolling region to the text
    /// window (all rows but the last) and turns the terminal's autowrap off, since the
    /// program wraps itself.
    void start();
    void select_attribute(std::uint8_t attribute);
    void move_to(std::uint8_t row, std::uint8_t column);
    void set_window_region();
    void scroll_whole_screen();
    /// Moves rows top..bottom of the kept cells up by shift, the rows coming in blank.
    void shift_cells(int top, int bottom, int shift, std::uint8_t attribute);
    void keep_cell(std::uint8_t row, std::uint8_t column, Cell cell);

    std::uint8_t rows_;
    std::uint8_t columns_;
    bool utf8_;
    bool started_ = false;
    bool cursor_hidden_ = false;
    std::optional<std::uint8_t> attribute_; ///< the rendition the terminal has, once known
    std::uint8_t cursor_row_ = 0;
    std::uint8_t cursor_column_ = 0;
    std::string out_;
    volatile sig_atomic_t composing_ = 0;

    std::vector<Cell> cells_; ///< rows_ x columns_, row by row
    /// The first row of the text window the screen drew on; rows_ - 1 while none.
    std::uint8_t first_drawn_row_;
    /// What redraw composes, reserved for the largest redraw so that it never allocates.
    std::string redraw_out_;
    std::array<std::string, 256> glyphs_;     ///< each byte's glyph, for the redraw
    std::array<std::string, 256> renditions_; ///< each attribute's SGR, for the redraw
};

} // namespace tidyrun::hosted
