// The PC text screen of a hosted console: its cells, attributes and cursor, the BIOS screen
// services and the teletype, written once for every host. What each service changes is
// handed to a ConsoleSink, which makes the host's device show the same: escape sequences
// for a terminal (terminal_sink.hpp), the console API on Windows. No system call here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine.hpp"

namespace tidyrun::hosted {

class ConsoleModel;

/// The host's side of the console: each call says what the screen's state just became, and
/// the sink shows it on the device. The screen passed in has already changed (but at begin);
/// a sink may read it (its size, cursor, cells) but never changes it. A sink cannot fail: a
/// device that refuses loses what it was to show.
class ConsoleSink {
  public:
    /// The first BIOS service that changes the screen (or the first after hand_back) is about
    /// to draw: the device is made ready for it, the cursor kept where the screen has it.
    virtual void begin(const ConsoleModel& screen) = 0;
    /// Every cell of the screen is now blank in attribute 07h.
    virtual void clear(const ConsoleModel& screen) = 0;
    /// The cursor is shown, or hidden, as the screen's cursor_hidden() says.
    virtual void show_cursor(const ConsoleModel& screen) = 0;
    /// The cursor is placed where the screen's cursor is.
    virtual void place_cursor(const ConsoleModel& screen) = 0;
    /// The cells from (row, column) on, all within that row, are as given.
    virtual void draw(const ConsoleModel& screen, std::uint8_t row, std::uint8_t column,
                      std::span<const Cell> cells) = 0;
    /// Rows top..bottom moved up by lines (1 to their count), the rows coming in blank in the
    /// attribute. The cursor stays where it was placed or, where the device must move it to
    /// scroll, goes to the screen's cursor.
    virtual void scroll_up(const ConsoleModel& screen, std::uint8_t lines, std::uint8_t attribute,
                           std::uint8_t top, std::uint8_t bottom) = 0;
    /// The whole screen moved up one row, a blank row in 07h coming in at the bottom, as a
    /// line feed on the last row moves it: the top row goes to the device's scrollback.
    virtual void line_feed_scroll(const ConsoleModel& screen) = 0;
    /// The bell rings.
    virtual void ring_bell() = 0;
    /// The program gives the device back: its modes and its cursor's look as they were found,
    /// the cursor left where it is.
    virtual void hand_back(const ConsoleModel& screen) = 0;
    /// Whether a cell of the device holds one UTF-16 unit (the Windows console), so that a
    /// character beyond the Basic Multilingual Plane is U+FFFD in two cells.
    virtual bool cells_hold_one_utf16_unit() const { return false; }

  protected:
    ~ConsoleSink() = default;
};

class ConsoleModel {
  public:
    /// A blank screen of rows (2 to 255) and columns (40 or 80) in attribute 07h, the cursor at
    /// the top left and shown, drawn through sink, which must outlive it.
    ConsoleModel(ConsoleSink& sink, std::uint8_t rows, std::uint8_t columns);
    ConsoleModel(const ConsoleModel&) = delete;
    ConsoleModel& operator=(const ConsoleModel&) = delete;

    /// INT 10h AH=00h: blanks every cell in attribute 07h; the cursor goes home.
    void set_video_mode();
    /// INT 10h AH=01h: bit 5 of the start line hides the cursor, otherwise it is shown.
    void set_cursor_shape(std::uint16_t shape);
    /// INT 10h AH=02h: places the cursor (from 0), which is also where teletype goes on.
    void set_cursor_position(std::uint8_t row, std::uint8_t column);
    /// The BIOS cursor variable: where the next teletype byte goes. The sink is not told.
    /// A place beyond the screen is taken as its last row or column.
    void set_cursor_variable(std::uint8_t row, std::uint8_t column);
    /// INT 10h AH=06h over the full width: rows top..bottom move up by lines (0, or more than
    /// the area, blanks it), rows coming in blank in the attribute. An area that is not on
    /// the screen changes nothing.
    void scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                   std::uint8_t bottom);
    /// Video memory: the cells from (row, column) on, each its glyph in its attribute, cut at
    /// the last column. The cursor does not move.
    void store_cells(std::uint8_t row, std::uint8_t column, std::span<const Cell> cells);
    /// A character drawn as itself from (row, column) on, in character_cells of it (1 or 2,
    /// within the row), in the attribute; the cells hold a blank under it. The cursor does
    /// not move. One of no cells is not stored.
    void store_character(std::uint8_t row, std::uint8_t column, char32_t character,
                         std::uint8_t attribute);
    /// The cells a character drawn as itself fills here: 1, 2 for a wide one (and, where
    /// a cell holds one UTF-16 unit, for one beyond the Basic Multilingual Plane), 0 for one
    /// of no width.
    std::uint8_t character_cells(char32_t character) const;
    /// What a cell shows: the glyph of its byte (none), a character drawn as itself, or the
    /// right half of a wide one (wide_right_half).
    static constexpr char32_t glyph_of_byte = 0;
    static constexpr char32_t wide_right_half = 0xFFFFFFFF;
    char32_t shown_at(std::uint8_t row, std::uint8_t column) const {
        return shown_[static_cast<std::size_t>(row) * columns_ + column];
    }
    /// The BIOS teletype (what DOS console output comes to): BEL rings the bell, BS goes one
    /// column left, CR to column 0, LF one row down, scrolling the whole screen on the last
    /// row; any other byte is drawn as its glyph in attribute 07h at the cursor, which moves
    /// on, to the next row after the last column. Bytes drawn side by side go to the sink as
    /// one run. The cursor is then placed where the teletype ends, unless only bells came.
    /// The teletype alone does not make the screen in use.
    void teletype(std::span<const std::uint8_t> bytes);
    /// Termination: the sink gives the device back. Nothing when the screen is not in use.
    void hand_back();

    std::uint8_t rows() const { return rows_; }
    std::uint8_t columns() const { return columns_; }
    /// The cursor variable: where the cursor is placed, and the next teletype byte goes.
    std::uint8_t cursor_row() const { return cursor_row_; }
    std::uint8_t cursor_column() const { return cursor_column_; }
    bool cursor_hidden() const { return cursor_hidden_; }
    /// Whether a BIOS service has changed the screen since the start or the last hand_back.
    bool in_use() const { return in_use_; }
    /// The cells of one row.
    std::span<const Cell> row_cells(std::uint8_t row) const {
        return std::span<const Cell>(cells_).subspan(static_cast<std::size_t>(row) * columns_,
                                                     columns_);
    }
    /// The first row anything was drawn on (it moves up with the rows that scroll); the last
    /// row while nothing was. Rows above it still show what the device showed before.
    std::uint8_t first_drawn_row() const { return first_drawn_row_; }

  private:
    /// Makes the screen in use before a BIOS service changes it.
    void start();
    /// Moves rows top..bottom of the cells up by shift, the rows coming in blank.
    void shift_cells(int top, int bottom, int shift, std::uint8_t attribute);
    /// Where teletype's cursor goes one row down: the whole screen scrolls on the last row.
    void line_feed();
    char32_t* shown_cell(std::uint8_t row, std::uint8_t column) {
        return shown_.data() + static_cast<std::size_t>(row) * columns_ + column;
    }
    Cell* cell_at(std::uint8_t row, std::uint8_t column) {
        return cells_.data() + static_cast<std::size_t>(row) * columns_ + column;
    }

    ConsoleSink& sink_;
    std::uint8_t rows_;
    std::uint8_t columns_;
    std::vector<Cell> cells_;     ///< rows_ x columns_, row by row
    std::vector<char32_t> shown_; ///< what each cell shows, as shown_at says
    std::uint8_t cursor_row_ = 0;
    std::uint8_t cursor_column_ = 0;
    bool cursor_hidden_ = false;
    bool in_use_ = false;
    std::uint8_t first_drawn_row_;
};

} // namespace tidyrun::hosted
