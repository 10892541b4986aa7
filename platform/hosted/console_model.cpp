/*
 * Keeps the text screen in memory and tells a sink about each change after making it, so the sink
 * can read the new state from the model. Two parallel arrays hold the byte cells and what each
 * cell shows, and both must be written and shifted together. BIOS services check their arguments,
 * call start() so that the device is ready, change the state and then notify the sink. The
 * teletype shares the cells and cursor but skips start(), and hand_back() ends the period that
 * start() began.
 */
#include "platform/hosted/console_model.hpp"

#include <algorithm>

#include "platform/hosted/cell_width.hpp"

namespace tidyrun::hosted {

namespace {
constexpr std::uint8_t ordinary_attribute = 0x07;
constexpr std::uint16_t hidden_cursor = 0x2000; // bit 5 of the start line
constexpr std::uint8_t bell = 7;
constexpr std::uint8_t back_space = 8;
constexpr std::uint8_t line_feed_byte = 10;
constexpr std::uint8_t carriage_return = 13;
} // namespace

// shown_ takes its size from cells_, so cells_ must stay declared before it in the class.
ConsoleModel::ConsoleModel(ConsoleSink& sink, std::uint8_t rows, std::uint8_t columns)
    : sink_(sink), rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows) * columns),
      shown_(cells_.size(), glyph_of_byte), first_drawn_row_(rows - 1) {
    TIDYRUN_ASSERT(rows >= 2 && columns >= 1);
}

void ConsoleModel::start() {
    if (in_use_) return;
    // The flag is set before begin(), so a sink that asks in_use() there already sees true.
    in_use_ = true;
    sink_.begin(*this);
}

// Callers keep shift between 1 and the number of rows in the area. When it equals that number the
// moves cover no rows and the fills blank the whole area. Rows move towards lower addresses, so
// the overlapping forward move is sound.
void ConsoleModel::shift_cells(int top, int bottom, int shift, std::uint8_t attribute) {
    auto row_start = [this](int row) { return cells_.begin() + row * columns_; };
    std::move(row_start(top + shift), row_start(bottom + 1), row_start(top));
    std::fill(row_start(bottom + 1 - shift), row_start(bottom + 1), Cell{' ', attribute});
    auto shown_start = [this](int row) { return shown_.begin() + row * columns_; };
    std::move(shown_start(top + shift), shown_start(bottom + 1), shown_start(top));
    std::fill(shown_start(bottom + 1 - shift), shown_start(bottom + 1), glyph_of_byte);
    // What was drawn moves up with the rows; the rows coming in are drawn blank.
    int first = first_drawn_row_;
    // With rows 5 to 10 shifted by 2, a first drawn row of 6 would become 4 and is held at 5. A
    // first drawn row of 24 becomes 22, then 9, since rows 9 and 10 come in blank and count as
    // drawn.
    if (top <= first) first = first - shift < top ? top : first - shift;
    if (bottom + 1 - shift < first) first = bottom + 1 - shift;
    first_drawn_row_ = static_cast<std::uint8_t>(first);
}

void ConsoleModel::set_video_mode() {
    start();
    std::fill(cells_.begin(), cells_.end(), Cell{});
    std::fill(shown_.begin(), shown_.end(), glyph_of_byte);
    first_drawn_row_ = 0;
    cursor_row_ = 0;
    cursor_column_ = 0;
    sink_.clear(*this);
    sink_.place_cursor(*this);
}

void ConsoleModel::set_cursor_shape(std::uint16_t shape) {
    start();
    // Only this bit of the shape is kept: 0607h shows the cursor and 2000h hides it.
    cursor_hidden_ = (shape & hidden_cursor) != 0;
    sink_.show_cursor(*this);
}

void ConsoleModel::set_cursor_position(std::uint8_t row, std::uint8_t column) {
    start();
    set_cursor_variable(row, column);
    sink_.place_cursor(*this);
}

void ConsoleModel::set_cursor_variable(std::uint8_t row, std::uint8_t column) {
    // A device refuses a cursor off its screen; the PC screen keeps it on itself.
    cursor_row_ = std::min(row, static_cast<std::uint8_t>(rows_ - 1));
    // On 80 columns, column 200 becomes 79. The clamp keeps the teletype's cell addresses inside
    // the arrays.
    cursor_column_ = std::min(column, static_cast<std::uint8_t>(columns_ - 1));
}

void ConsoleModel::scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                             std::uint8_t bottom) {
    // Tested before start(), so a refused area does not put the screen in use.
    if (top > bottom || bottom >= rows_) return;
    start();
    int height = bottom - top + 1;
    // For rows 5 to 10 the height is 6, so lines of 0 or 30 both become a shift of 6, which blanks
    // the area.
    int shift = (lines == 0 || lines > height) ? height : lines;
    shift_cells(top, bottom, shift, attribute);
    sink_.scroll_up(*this, static_cast<std::uint8_t>(shift), attribute, top, bottom);
}

void ConsoleModel::store_cells(std::uint8_t row, std::uint8_t column, std::span<const Cell> cells) {
    if (cells.empty() || row >= rows_ || column >= columns_) return;
    start();
    // Five cells at column 78 of 80 are cut to two. The test above keeps column below columns_, so
    // the difference is at least 1.
    std::size_t count = std::min<std::size_t>(cells.size(), columns_ - column);
    std::copy_n(cells.begin(), count, cell_at(row, column));
    // Clears any character drawn as itself that these cells showed, so that the byte glyphs count
    // again.
    std::fill_n(shown_cell(row, column), count, glyph_of_byte);
    first_drawn_row_ = std::min(first_drawn_row_, row);
    sink_.draw(*this, row, column, std::span<const Cell>(cell_at(row, column), count));
}

std::uint8_t ConsoleModel::character_cells(char32_t character) const {
    std::uint8_t width = cell_width(character);
    // A character of no width stays at 0 even beyond FFFFh.
    if (width != 0 && character > 0xFFFF && sink_.cells_hold_one_utf16_unit()) return 2;
    return width;
}

void ConsoleModel::store_character(std::uint8_t row, std::uint8_t column, char32_t character,
                                   std::uint8_t attribute) {
    std::uint8_t width = character_cells(character);
    // A wide character is not split: at column 79 of 80, 79 + 2 exceeds 80 and nothing is stored.
    if (width == 0 || row >= rows_ || column + width > columns_) return;
    start();
    for (std::uint8_t i = 0; i < width; ++i) {
        *cell_at(row, static_cast<std::uint8_t>(column + i)) = Cell{' ', attribute};
        *shown_cell(row, static_cast<std::uint8_t>(column + i)) =
            i == 0 ? character : wide_right_half;
    }
    first_drawn_row_ = std::min(first_drawn_row_, row);
    // The cells handed over are blanks, so a sink finds the character itself through shown_at.
    sink_.draw(*this, row, column, std::span<const Cell>(cell_at(row, column), width));
}

void ConsoleModel::line_feed() {
    if (cursor_row_ + 1 < rows_) {
        ++cursor_row_;
        return;
    }
    // The cursor stays on the last row, now blank, and its column is unchanged in either case.
    shift_cells(0, rows_ - 1, 1, ordinary_attribute);
    sink_.line_feed_scroll(*this);
}

void ConsoleModel::teletype(std::span<const std::uint8_t> bytes) {
    // The bytes of the run are kept from the cursor on and drawn once the run ends: at a
    // control byte, at the last column, or at the end of the bytes.
    std::size_t run = 0;
    // cursor_column_ stays at the start of the run until this draws it, so each control byte must
    // call it before using the cursor. From column 78 of 80, "ABC" puts A and B in columns 78 and
    // 79, draws them, wraps to column 0 of the next row, and C starts a new run there.
    auto draw_run = [&] {
        if (run == 0) return;
        sink_.draw(*this, cursor_row_, cursor_column_,
                   std::span<const Cell>(cell_at(cursor_row_, cursor_column_), run));
        cursor_column_ = static_cast<std::uint8_t>(cursor_column_ + run);
        run = 0;
        if (cursor_column_ == columns_) {
            cursor_column_ = 0;
            line_feed();
        }
    };
    bool moved = false;
    for (std::uint8_t byte : bytes) {
        switch (byte) {
        case bell:
            draw_run();
            sink_.ring_bell();
            // Skips the assignment after the switch, so a write of bells alone does not place the
            // cursor.
            continue;
        case back_space:
            draw_run();
            // Moves without erasing the cell, and stops at column 0 instead of going back to the
            // row above.
            if (cursor_column_ > 0) --cursor_column_;
            break;
        case carriage_return:
            draw_run();
            cursor_column_ = 0;
            break;
        case line_feed_byte:
            draw_run();
            line_feed();
            break;
        default:
            *cell_at(cursor_row_, static_cast<std::uint8_t>(cursor_column_ + run)) =
                Cell{byte, ordinary_attribute};
            *shown_cell(cursor_row_, static_cast<std::uint8_t>(cursor_column_ + run)) =
                glyph_of_byte;
            first_drawn_row_ = std::min(first_drawn_row_, cursor_row_);
            if (cursor_column_ + ++run == columns_) draw_run();
            break;
        }
        moved = true;
    }
    draw_run();
    if (moved) sink_.place_cursor(*this);
}

void ConsoleModel::hand_back() {
    if (!in_use_) return;
    sink_.hand_back(*this);
    // Cleared after the sink has finished; the next BIOS service that draws then calls begin()
    // again. Cells and cursor are kept.
    in_use_ = false;
}

} // namespace tidyrun::hosted
