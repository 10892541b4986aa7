#include "platform/hosted/terminal_screen.hpp"

#include <utility>

#include "platform/hosted/attribute_sgr.hpp"
#include "platform/hosted/cp437.hpp"

namespace tidyrun::hosted {

namespace {
constexpr std::uint8_t ordinary_attribute = 0x07;
constexpr std::uint16_t hidden_cursor = 0x2000;
constexpr const char* csi = "\x1b[";
} // namespace

void TerminalScreen::start() {
    if (started_) return;
    started_ = true;
    set_window_region();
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
    start();
    select_attribute(ordinary_attribute);
    out_ += "\x1b[2J";
    cursor_row_ = 0;
    cursor_column_ = 0;
    move_to(0, 0);
}

void TerminalScreen::set_cursor_shape(std::uint16_t shape) {
    start();
    cursor_hidden_ = (shape & hidden_cursor) != 0;
    out_ += cursor_hidden_ ? "\x1b[?25l" : "\x1b[?25h";
}

void TerminalScreen::set_cursor_position(std::uint8_t row, std::uint8_t column) {
    start();
    cursor_row_ = row;
    cursor_column_ = column;
    move_to(row, column);
}

void TerminalScreen::set_cursor_variable(std::uint8_t row, std::uint8_t column) {
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalScreen::scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                               std::uint8_t bottom) {
    if (top > bottom || bottom >= rows_) return;
    start();
    int height = bottom - top + 1;
    int shift = (lines == 0 || lines > height) ? height : lines;
    // Rows scrolled in take the current background.
    select_attribute(attribute);
    bool window = top == 0 && bottom == rows_ - 2;
    if (!window) { out_ += csi + std::to_string(top + 1) + ';' + std::to_string(bottom + 1) + 'r'; }
    out_ += csi + std::to_string(shift) + 'S';
    if (!window) set_window_region();
}

void TerminalScreen::store_cells(std::uint8_t row, std::uint8_t column,
                                 std::span<const Cell> cells) {
    if (cells.empty()) return;
    start();
    move_to(row, column);
    for (Cell cell : cells) {
        select_attribute(cell.attribute);
        append_glyph(out_, cell.character, utf8_);
    }
}

void TerminalScreen::scroll_whole_screen() {
    // A line feed on the terminal's last row, with the region covering the whole screen,
    // scrolls everything up as the BIOS does (and keeps the top row in the scrollback).
    if (started_) out_ += "\x1b[r";
    move_to(static_cast<std::uint8_t>(rows_ - 1), 0);
    out_ += '\n';
    if (started_) out_ += csi + std::to_string(1) + ';' + std::to_string(rows_ - 1) + 'r';
}

void TerminalScreen::teletype(std::uint8_t byte) {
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
        move_to(cursor_row_, cursor_column_);
        select_attribute(ordinary_attribute);
        append_glyph(out_, byte, utf8_);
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

void TerminalScreen::resume() {
    if (!started_) return;
    attribute_.reset();
    set_window_region();
    out_ += "\x1b[?7l";
    out_ += cursor_hidden_ ? "\x1b[?25l" : "\x1b[?25h";
}

void TerminalScreen::hand_back() {
    if (!started_) return;
    out_ += terminal_restore_sequence;
    attribute_.reset();
    started_ = false;
}

} // namespace tidyrun::hosted
