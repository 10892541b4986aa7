/*
 * Turns BIOS-style screen calls into terminal escape sequences appended to out_, while cells_
 * keeps a copy of the characters and attributes. start, run first by calls such as store_cells,
 * sets the scrolling region and turns automatic wrapping off; teletype works without it.
 * cursor_row_ and cursor_column_ hold the BIOS cursor, from which the terminal's own may differ
 * until the next move. redraw rebuilds the drawn rows from the copy into a buffer of its own, and
 * hand_back ends the session until start runs again.
 */
#include "platform/hosted/terminal_screen.hpp"

#include <algorithm>
#include <utility>

#include "platform/hosted/attribute_sgr.hpp"
#include "platform/hosted/cp437.hpp"

namespace tidyrun::hosted {

namespace {
constexpr std::uint8_t ordinary_attribute = 0x07;
constexpr std::uint16_t hidden_cursor = 0x2000;
constexpr const char* csi = "\x1b[";
constexpr std::size_t largest_move_bytes = sizeof "\x1b[255;255H" - 1;
constexpr std::size_t redraw_frame_bytes = 64; ///< region, modes, rendition, cursor

/// Appends a number in decimal, as std::to_string would, without allocating.
void append_number(std::string& out, int number) {
    // Digits are collected lowest first and appended in reverse: 80 is held as 0, 8. Four places
    // are enough for a row or column plus one, at most 256.
    char digits[4];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && count < 4);
    while (count > 0) out += digits[--count];
}

void append_move(std::string& out, int row, int column) {
    out += csi;
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
}

std::size_t longest(const std::array<std::string, 256>& texts) {
    std::size_t most = 0;
    for (const std::string& text : texts) most = text.size() > most ? text.size() : most;
    return most;
}
} // namespace

TerminalScreen::TerminalScreen(std::uint8_t rows, std::uint8_t columns, bool utf8)
    : rows_(rows), columns_(columns), utf8_(utf8), cells_(static_cast<std::size_t>(rows) * columns),
      first_drawn_row_(static_cast<std::uint8_t>(rows - 1)) {
    for (int value = 0; value < 256; ++value) {
        append_glyph(glyphs_[value], static_cast<std::uint8_t>(value), utf8);
        renditions_[value] = sgr_for_attribute(static_cast<std::uint8_t>(value));
    }
    // The longest possible row has one cursor move and a new rendition before every glyph.
    // Reserving that for all rows lets redraw append without allocating.
    std::size_t row_bytes =
        largest_move_bytes + columns * (longest(glyphs_) + longest(renditions_));
    redraw_out_.reserve(redraw_frame_bytes + rows * row_bytes);
}

void TerminalScreen::keep_cell(std::uint8_t row, std::uint8_t column, Cell cell) {
    // A position off the screen is dropped; a column past the end would otherwise overwrite the
    // start of the next row.
    if (row >= rows_ || column >= columns_) return;
    cells_[static_cast<std::size_t>(row) * columns_ + column] = cell;
    if (row < first_drawn_row_) first_drawn_row_ = row;
}

// Needs a shift from 1 to the window's height. At the full height nothing moves and the fill
// blanks every row.
void TerminalScreen::shift_cells(int top, int bottom, int shift, std::uint8_t attribute) {
    auto row_start = [this](int row) { return cells_.begin() + row * columns_; };
    std::move(row_start(top + shift), row_start(bottom + 1), row_start(top));
    std::fill(row_start(bottom + 1 - shift), row_start(bottom + 1), Cell{' ', attribute});
    // What was drawn moves up with the rows; the rows coming in are drawn blank.
    int first = first_drawn_row_;
    // With top 0, bottom 23 and shift 1, a first drawn row of 5 becomes 4, while one of 0 stays at
    // 0.
    if (top <= first) first = first - shift < top ? top : first - shift;
    if (bottom + 1 - shift < first) first = bottom + 1 - shift;
    first_drawn_row_ = static_cast<std::uint8_t>(first);
}

void TerminalScreen::start() {
    if (started_) return;
    started_ = true;
    set_window_region();
    // With wrapping off, a glyph in the last column leaves the cursor on its row; teletype does
    // the wrapping itself.
    out_ += "\x1b[?7l";
}

void TerminalScreen::set_window_region() {
    // Setting the region homes the terminal's cursor; put it back where the BIOS has it.
    out_ += csi + std::to_string(1) + ';' + std::to_string(rows_ - 1) + 'r';
    move_to(cursor_row_, cursor_column_);
}

void TerminalScreen::move_to(std::uint8_t row, std::uint8_t column) {
    out_ += csi + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

void TerminalScreen::select_attribute(std::uint8_t attribute) {
    if (attribute_ == attribute) return;
    attribute_ = attribute;
    out_ += sgr_for_attribute(attribute);
}

void TerminalScreen::set_video_mode() {
    composing_ = 1;
    start();
    std::fill(cells_.begin(), cells_.end(), Cell{});
    first_drawn_row_ = 0;
    // Selected before the erase, so that the screen clears to this attribute's background.
    select_attribute(ordinary_attribute);
    out_ += "\x1b[2J";
    cursor_row_ = 0;
    cursor_column_ = 0;
    move_to(0, 0);
}

void TerminalScreen::set_cursor_shape(std::uint16_t shape) {
    composing_ = 1;
    start();
    cursor_hidden_ = (shape & hidden_cursor) != 0;
    out_ += cursor_hidden_ ? "\x1b[?25l" : "\x1b[?25h";
}

void TerminalScreen::set_cursor_position(std::uint8_t row, std::uint8_t column) {
    composing_ = 1;
    start();
    cursor_row_ = row;
    cursor_column_ = column;
    move_to(row, column);
}

// Sends nothing; the terminal's cursor follows when a later call moves it to the stored position.
void TerminalScreen::set_cursor_variable(std::uint8_t row, std::uint8_t column) {
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalScreen::scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                               std::uint8_t bottom) {
    if (top > bottom || bottom >= rows_) return;
    composing_ = 1;
    start();
    int height = bottom - top + 1;
    // Zero lines, or more than the window holds, blanks it all: 0 or 30 on rows 0 to 23 gives a
    // shift of 24.
    int shift = (lines == 0 || lines > height) ? height : lines;
    shift_cells(top, bottom, shift, attribute);
    // Rows scrolled in take the current background.
    select_attribute(attribute);
    // The region that start set already covers rows 0 to rows_ - 2. Another window needs a region
    // of its own, put back afterwards so that later scrolls move the right rows.
    bool window = top == 0 && bottom == rows_ - 2;
    if (!window) { out_ += csi + std::to_string(top + 1) + ';' + std::to_string(bottom + 1) + 'r'; }
    out_ += csi + std::to_string(shift) + 'S';
    if (!window) set_window_region();
}

void TerminalScreen::store_cells(std::uint8_t row, std::uint8_t column,
                                 std::span<const Cell> cells) {
    if (cells.empty()) return;
    composing_ = 1;
    start();
    // The stored BIOS cursor is left alone, so the terminal's cursor ends after the last cell
    // instead.
    move_to(row, column);
    for (Cell cell : cells) {
        keep_cell(row, column++, cell);
        select_attribute(cell.attribute);
        append_glyph(out_, cell.character, utf8_);
    }
}

void TerminalScreen::scroll_whole_screen() {
    // A line feed on the terminal's last row, with the region covering the whole screen,
    // scrolls everything up as the BIOS does (and keeps the top row in the scrollback).
    shift_cells(0, rows_ - 1, 1, ordinary_attribute);
    // A line feed below the region's bottom margin would scroll nothing, so the region is lifted
    // first.
    if (started_) out_ += "\x1b[r";
    move_to(static_cast<std::uint8_t>(rows_ - 1), 0);
    out_ += '\n';
    // This homes the terminal's cursor; teletype moves it back once the scroll is done.
    if (started_) out_ += csi + std::to_string(1) + ';' + std::to_string(rows_ - 1) + 'r';
}

void TerminalScreen::teletype(std::uint8_t byte) {
    composing_ = 1;
    switch (byte) {
    case 7: out_ += '\a'; return;
    case 8:
        if (cursor_column_ > 0) --cursor_column_;
        break;
    case 13: cursor_column_ = 0; break;
    case 10:
        if (cursor_row_ + 1 < rows_)
            ++cursor_row_;
        else
            scroll_whole_screen();
        break;
    default:
        // The terminal's cursor may be elsewhere, after store_cells or set_cursor_variable for
        // instance.
        move_to(cursor_row_, cursor_column_);
        select_attribute(ordinary_attribute);
        append_glyph(out_, byte, utf8_);
        keep_cell(cursor_row_, cursor_column_, Cell{byte, ordinary_attribute});
        // On 80 columns, a glyph at column 79 makes this 80, so the cursor goes to column 0 of the
        // next row.
        if (++cursor_column_ == columns_) {
            cursor_column_ = 0;
            if (cursor_row_ + 1 < rows_)
                ++cursor_row_;
            else
                scroll_whole_screen();
        }
        break;
    }
    move_to(cursor_row_, cursor_column_);
}

// The view points into redraw_out_ and holds only until the next redraw, which clears that buffer.
std::string_view TerminalScreen::redraw() {
    redraw_out_.clear();
    if (!started_) return {};
    composing_ = 1;
    std::string& out = redraw_out_;
    // Setting the region homes the cursor, which the rows move on from anyway.
    out += csi;
    out += "1;";
    append_number(out, rows_ - 1);
    out += "r\x1b[?7l";
    // No attribute equals -1, so the first cell drawn always sends its rendition.
    int last = -1;
    // The bottom row lies outside the region and is not repainted.
    for (int row = first_drawn_row_; row < rows_ - 1; ++row) {
        append_move(out, row, 0);
        for (int column = 0; column < columns_; ++column) {
            Cell cell = cells_[static_cast<std::size_t>(row) * columns_ + column];
            if (cell.attribute != last) out += renditions_[cell.attribute];
            last = cell.attribute;
            out += glyphs_[cell.character];
        }
    }
    // Records what the terminal will have selected after these bytes; with no cell drawn that is
    // unknown, so the next select_attribute must send its sequence.
    if (last >= 0)
        attribute_ = static_cast<std::uint8_t>(last);
    else
        attribute_.reset();
    out += cursor_hidden_ ? "\x1b[?25l" : "\x1b[?25h";
    append_move(out, cursor_row_, cursor_column_);
    composing_ = 0;
    return out;
}

void TerminalScreen::hand_back() {
    if (!started_) return;
    composing_ = 1;
    out_ += terminal_restore_sequence;
    // Forgetting the attribute and the start makes the next drawing call set both up again.
    attribute_.reset();
    started_ = false;
}

} // namespace tidyrun::hosted
