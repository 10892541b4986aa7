/*
 * Turns changes to a text screen into terminal escape sequences. The screen model passed in
 * supplies the size, cells and cursor; what is kept here is the composed bytes, the glyph and
 * rendition tables, and the attribute the terminal was last given. begin comes first, since it
 * limits scrolling to the rows above the last and turns autowrap off, which the drawing relies on;
 * hand_back undoes both. Ordinary operations append to out_, while redraw composes the whole
 * picture in a buffer of its own.
 */
#include "platform/hosted/terminal_sink.hpp"

#include "platform/hosted/attribute_sgr.hpp"
#include "platform/hosted/cp437.hpp"
#include "platform/hosted/utf8.hpp"

namespace tidyrun::hosted {

namespace {
constexpr std::uint8_t ordinary_attribute = 0x07;
constexpr const char* csi = "\x1b[";
// The subtraction drops the literal's terminating zero, which leaves 10 bytes.
constexpr std::size_t largest_move_bytes = sizeof "\x1b[255;255H" - 1;
constexpr std::size_t redraw_frame_bytes = 64; ///< region, modes, rendition, cursor

/// Appends a number in decimal, as std::to_string would, without allocating.
void append_number(std::string& out, int number) {
    // Digits come out lowest first, so 80 is stored as '0', '8' and appended backwards. Four
    // places are enough for byte coordinates, which reach 256 once counted from 1.
    char digits[4];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && count < 4);
    while (count > 0) out += digits[--count];
}

// Takes positions from 0, while the terminal counts from 1: row 0, column 79 becomes "1;80".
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

TerminalSink::TerminalSink(bool utf8) {
    for (int value = 0; value < 256; ++value) {
        append_glyph(glyphs_[value], static_cast<std::uint8_t>(value), utf8);
        renditions_[value] = sgr_for_attribute(static_cast<std::uint8_t>(value));
    }
}

void TerminalSink::begin(const ConsoleModel& screen) {
    std::size_t row_bytes =
        largest_move_bytes + screen.columns() * (longest(glyphs_) + longest(renditions_));
    redraw_out_.reserve(redraw_frame_bytes + screen.rows() * row_bytes);
    set_window_region(screen);
    out_ += "\x1b[?7l";
}

void TerminalSink::set_region(int top, int bottom) {
    out_ += csi;
    append_number(out_, top + 1);
    out_ += ';';
    append_number(out_, bottom + 1);
    out_ += 'r';
}

void TerminalSink::set_window_region(const ConsoleModel& screen) {
    // Setting the region homes the terminal's cursor; put it back where the BIOS has it.
    set_region(0, screen.rows() - 2);
    move_to(screen.cursor_row(), screen.cursor_column());
}

void TerminalSink::move_to(std::uint8_t row, std::uint8_t column) {
    append_move(out_, row, column);
}

void TerminalSink::select_attribute(std::uint8_t attribute) {
    // Skips the sequence when the terminal already has this rendition, so whatever changes the
    // rendition by another way must update or reset attribute_.
    if (attribute_ == attribute) return;
    attribute_ = attribute;
    out_ += renditions_[attribute];
}

void TerminalSink::clear(const ConsoleModel&) {
    // Chosen before the erase because many terminals fill erased cells with the current
    // background. The erase leaves the cursor where it was.
    select_attribute(ordinary_attribute);
    out_ += "\x1b[2J";
}

void TerminalSink::show_cursor(const ConsoleModel& screen) {
    out_ += screen.cursor_hidden() ? "\x1b[?25l" : "\x1b[?25h";
}

void TerminalSink::place_cursor(const ConsoleModel& screen) {
    move_to(screen.cursor_row(), screen.cursor_column());
}

// Leaves the terminal's cursor after the cells drawn, so place_cursor is needed to bring it back
// to the model's position.
void TerminalSink::draw(const ConsoleModel& screen, std::uint8_t row, std::uint8_t column,
                        std::span<const Cell> cells) {
    move_to(row, column);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        select_attribute(cells[i].attribute);
        append_shown(out_, screen.shown_at(row, static_cast<std::uint8_t>(column + i)),
                     cells[i].character);
    }
}

void TerminalSink::append_shown(std::string& out, char32_t shown, std::uint8_t byte) const {
    if (shown == ConsoleModel::glyph_of_byte)
        out += glyphs_[byte];
    else if (shown != ConsoleModel::wide_right_half) // the terminal filled it with the left
        append_utf8(out, shown);
}

void TerminalSink::scroll_up(const ConsoleModel& screen, std::uint8_t lines, std::uint8_t attribute,
                             std::uint8_t top, std::uint8_t bottom) {
    // Rows scrolled in take the current background.
    select_attribute(attribute);
    // The whole window is already the region, so just a smaller area needs its own, with the
    // window's restored afterwards. lines must be at least 1, since terminals commonly take a
    // count of 0 as 1.
    bool window = top == 0 && bottom == screen.rows() - 2;
    if (!window) set_region(top, bottom);
    out_ += csi;
    append_number(out_, lines);
    out_ += 'S';
    if (!window) set_window_region(screen);
}

void TerminalSink::line_feed_scroll(const ConsoleModel& screen) {
    // Before the first screen use the region is still the whole screen.
    if (screen.in_use()) out_ += "\x1b[r";
    // A line feed scrolls when the cursor is on the region's bottom row, hence the move to the
    // last row once the region covers the whole screen. Setting the window region again homes the
    // cursor, and nothing here puts it back.
    move_to(static_cast<std::uint8_t>(screen.rows() - 1), 0);
    out_ += '\n';
    if (screen.in_use()) set_region(0, screen.rows() - 2);
}

void TerminalSink::ring_bell() {
    out_ += '\a';
}

void TerminalSink::hand_back(const ConsoleModel&) {
    out_ += terminal_restore_sequence;
    // The restore sequence resets the rendition, so the remembered attribute no longer holds and
    // the next select_attribute must send its own.
    attribute_.reset();
}

std::string_view TerminalSink::redraw(const ConsoleModel& screen) {
    redraw_out_.clear();
    if (!screen.in_use()) return {};
    std::string& out = redraw_out_;
    // Setting the region homes the cursor, which the rows move on from anyway.
    out += csi;
    out += "1;";
    append_number(out, screen.rows() - 1);
    out += "r\x1b[?7l";
    // No attribute equals -1, so the first cell always sends its rendition, whatever the terminal
    // was left with.
    int last = -1;
    for (int row = screen.first_drawn_row(); row < screen.rows() - 1; ++row) {
        append_move(out, row, 0);
        std::span<const Cell> cells = screen.row_cells(static_cast<std::uint8_t>(row));
        for (std::size_t column = 0; column < cells.size(); ++column) {
            Cell cell = cells[column];
            if (cell.attribute != last) out += renditions_[cell.attribute];
            last = cell.attribute;
            append_shown(
                out,
                screen.shown_at(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)),
                cell.character);
        }
    }
    // Later drawing goes on from the last rendition sent here; with no cell drawn it is unknown,
    // and the reset forces the next one out.
    if (last >= 0)
        attribute_ = static_cast<std::uint8_t>(last);
    else
        attribute_.reset();
    out += screen.cursor_hidden() ? "\x1b[?25l" : "\x1b[?25h";
    // Comes last because drawing the rows moved the cursor. The returned view points into
    // redraw_out_ and holds until the next redraw.
    append_move(out, screen.cursor_row(), screen.cursor_column());
    return out;
}

} // namespace tidyrun::hosted
