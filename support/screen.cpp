/*
 * Turns the report's bytes into cells on a PC text screen, keeping its own row and column.
 * examine() reads the display; the first output then carries out the mode switch, page select and
 * scroll it asked for. put() acts on control bytes and gathers shown ones in run_, neighbouring
 * cells on one row; flush() stores that run and must come before row_ changes, since the run
 * remembers only its column. Where a host draws characters, UTF-8 bytes wait in pending_ until a
 * character is whole or broken. hand_back() settles the cursor at the end.
 */
#include "support/screen.hpp"

namespace tidyrun {

namespace {

constexpr std::uint16_t hidden_cursor = 0x2000; // bit 5 of the start line
constexpr std::uint16_t colour_cursor_shape = 0x0607;
constexpr std::uint16_t monochrome_cursor_shape = 0x0B0C;
constexpr std::uint8_t colour_text_mode = 3;     // 80 x 25 colour
constexpr std::uint8_t monochrome_text_mode = 7; // 80 x 25 monochrome

bool is_monochrome(Adapter adapter) {
    return adapter == Adapter::monochrome || adapter == Adapter::hercules;
}

bool is_text_mode(std::uint8_t mode) {
    return mode <= 3 || mode == 7;
}

// A terminal needs at least two rows, because the window ends at rows - 1 and must still hold one
// row.
bool rows_supported(Adapter adapter, std::uint8_t rows) {
    if (adapter == Adapter::terminal) return rows >= 2;
    if (rows == 25) return true;
    if (rows == 43) return adapter == Adapter::ega || adapter == Adapter::vga;
    if (rows == 50) return adapter == Adapter::vga;
    return false;
}

} // namespace

void Screen::examine() {
    VideoMode mode = machine_.video_mode();
    adapter_ = machine_.adapter();
    page_ = mode.page;
    rows_ = static_cast<std::uint8_t>(machine_.font_information_rows(24) + 1);
    found_ = machine_.cursor(page_);

    bool supported = is_text_mode(mode.mode) && (mode.columns == 40 || mode.columns == 80) &&
                     rows_supported(adapter_, rows_);
    std::uint16_t normal_shape =
        is_monochrome(adapter_) ? monochrome_cursor_shape : colour_cursor_shape;
    if (!supported) {
        // The report needs a text screen: switch at the first screen use, which clears it.
        mode_switch_scheduled_ = true;
        switch_to_mode_ = is_monochrome(adapter_) ? monochrome_text_mode : colour_text_mode;
        width_ = 80;
        rows_ = 25;
        row_ = 1;
        column_ = 1;
        // hand_back() may return the cursor to found_, and the old position means nothing after a
        // mode switch, so it becomes the top left corner.
        found_.row = 0;
        found_.column = 0;
        shape_ = normal_shape;
        return;
    }
    width_ = (mode.columns == 40 && !is_monochrome(adapter_)) ? 40 : 80;
    row_ = static_cast<std::uint8_t>(found_.row + 1);
    column_ = static_cast<std::uint8_t>(found_.column + 1);
    if (column_ > width_) column_ = width_;
    // The last row lies outside the window. With 25 rows, a cursor found at row 24, counted from
    // 0, gives row_ 25; it becomes 24, and the window scrolls one line at the first use to free
    // that row.
    if (row_ >= rows_) {
        row_ = bottom_row();
        scroll_pending_ = true;
    }
    std::uint8_t start_line = (found_.shape >> 8) & 0x1F;
    std::uint8_t end_line = found_.shape & 0x1F;
    shape_ = start_line > end_line ? normal_shape : found_.shape;
}

void Screen::first_use() {
    if (first_use_done_) return;
    first_use_done_ = true;
    if (mode_switch_scheduled_) machine_.set_video_mode(switch_to_mode_);
    machine_.select_page(page_);
    if (scroll_pending_) scroll_window(1);
}

// shape_ itself does not take the extra bit, so hand_back() can give the cursor its shape back.
void Screen::hide_cursor() {
    if (cursor_hidden_) return;
    cursor_hidden_ = true;
    machine_.set_cursor_shape(static_cast<std::uint16_t>(shape_ | hidden_cursor));
}

void Screen::scroll_window(std::uint8_t lines) {
    machine_.scroll_up(lines, attribute_, 0, 0, static_cast<std::uint8_t>(bottom_row() - 1),
                       static_cast<std::uint8_t>(width_ - 1));
}

void Screen::flush() {
    // An unfinished character is released before the run is stored, because its glyphs join that
    // run.
    if constexpr (host_conventions_built)
        if (pending_length_ != 0) release_pending();
    if (run_length_ > 0) {
        machine_.store_cells(page_, static_cast<std::uint8_t>(row_ - 1),
                             static_cast<std::uint8_t>(run_column_ - 1),
                             std::span<const Cell>(run_, run_length_));
        run_length_ = 0;
    }
    // Once DOS wrote below the model's rows (the error report, the prompt and the key wait's
    // line end), the cursor, and the console's own model, stay where DOS left them, on the
    // row after the report, so that what comes next never writes over it.
    if (first_use_done_ && !dos_moved_cursor_) {
        // During a pending wrap column_ is one past the row: with width 80, 81 becomes 80 and is
        // passed as 79, counted from 0.
        std::uint8_t column = column_ > width_ ? width_ : column_;
        machine_.set_cursor_variable(page_, static_cast<std::uint8_t>(row_ - 1),
                                     static_cast<std::uint8_t>(column - 1));
    }
}

void Screen::move_to(std::uint8_t row, std::uint8_t column) {
    flush();
    row_ = row;
    column_ = column;
}

// On the bottom row the window scrolls and row_ stays, which keeps the last screen row untouched.
// A pending wrap is absorbed here: a line end after exactly 80 characters moves down one row, not
// two.
void Screen::line_end() {
    first_use();
    hide_cursor();
    flush();
    column_ = 1;
    if (row_ >= bottom_row())
        scroll_window(1);
    else
        ++row_;
}

// Wrapping waits for the next shown byte: at width 80 the 80th leaves column_ at 81, and the 81st
// calls line_end() first. That also empties the run, so it never outgrows run_.
void Screen::put_shown(std::uint8_t byte) {
    if (column_ == width_ + 1) line_end();
    if (run_length_ == 0) run_column_ = column_;
    run_[run_length_++] = Cell{byte, attribute_};
    ++column_;
}

namespace {

/// The bytes a UTF-8 sequence that begins with lead has; 0 for a byte no sequence begins
/// with (a continuation byte, C0h, C1h, F5h up).
constexpr std::uint8_t sequence_length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

/// Whether byte may follow lead as its sequence's second byte: no overlong form, no
/// surrogate, nothing beyond 10FFFFh.
constexpr bool second_fits(std::uint8_t lead, std::uint8_t byte) {
    if ((byte & 0xC0) != 0x80) return false;
    if (lead == 0xE0) return byte >= 0xA0;
    if (lead == 0xED) return byte < 0xA0;
    if (lead == 0xF0) return byte >= 0x90;
    if (lead == 0xF4) return byte < 0x90;
    return true;
}

/// The character of a whole sequence.
constexpr char32_t decoded(const std::uint8_t* bytes, std::uint8_t length) {
    // The shift leaves the lead byte's payload: 1Fh for two bytes, 0Fh for three, 07h for four. E2
    // 82 AC gives 2, then 82h, then 20ACh.
    char32_t character = bytes[0] & (0x7F >> length);
    for (std::uint8_t i = 1; i < length; ++i) character = character << 6 | (bytes[i] & 0x3F);
    return character;
}

/// The cells of a character shown as its bytes: \xNN for each.
constexpr std::uint32_t shown_bytes_cells = 4;

} // namespace

// Has to agree with what put_utf8() draws: a byte that starts no whole sequence counts as one
// cell, and the scan resumes at the byte after it.
std::uint32_t Screen::cells_by_character(const std::uint8_t* bytes, std::size_t size) const {
    std::uint32_t cells = 0;
    for (std::size_t i = 0; i < size;) {
        std::uint8_t length = sequence_length(bytes[i]);
        // The size test stands before bytes[i + 1] is read, so a sequence cut off at the end is
        // not read past it.
        bool whole = length != 0 && i + length <= size && second_fits(bytes[i], bytes[i + 1]);
        for (std::uint8_t k = 2; whole && k < length; ++k) whole = (bytes[i + k] & 0xC0) == 0x80;
        if (!whole) {
            ++cells;
            ++i;
            continue;
        }
        std::uint8_t width = host_->character_cells(decoded(bytes + i, length));
        cells += width != 0 ? width : shown_bytes_cells * length;
        i += length;
    }
    return cells;
}

void Screen::put_utf8(std::uint8_t byte) {
    if (pending_length_ == 0) {
        pending_need_ = sequence_length(byte);
        if (pending_need_ == 0) return put_shown(byte); // its glyph
        pending_[pending_length_++] = byte;
        return;
    }
    bool fits = pending_length_ == 1 ? second_fits(pending_[0], byte) : (byte & 0xC0) == 0x80;
    // The byte that breaks a sequence may begin another, so it goes through put() again with
    // nothing pending. C3 C3 A9 shows the first C3 as a glyph, then draws character E9h.
    if (!fits) {
        release_pending();
        return put(byte);
    }
    pending_[pending_length_++] = byte;
    if (pending_length_ < pending_need_) return;
    // Cleared before drawing, as put_character() can reach flush(), which would otherwise release
    // the same bytes as glyphs. The bytes and pending_need_ stay for the \x form.
    pending_length_ = 0;
    put_character(decoded(pending_, pending_need_));
}

void Screen::release_pending() {
    std::uint8_t length = pending_length_;
    // Zeroed before the loop because put_shown() may wrap and reach flush(), which calls this
    // method again while bytes are pending.
    pending_length_ = 0;
    for (std::uint8_t i = 0; i < length; ++i) put_shown(pending_[i]);
}

void Screen::put_character(char32_t character) {
    std::uint8_t width = host_->character_cells(character);
    if (width == 0) {
        // Shown as its bytes, as a character of no width would vanish into its neighbour.
        for (std::uint8_t i = 0; i < pending_need_; ++i) {
            constexpr char digits[] = "0123456789ABCDEF";
            for (char shown : {'\\', 'x', digits[pending_[i] >> 4], digits[pending_[i] & 15]})
                put_shown(static_cast<std::uint8_t>(shown));
        }
        return;
    }
    // A wide character that does not fit in the row's last column starts the next row.
    if (column_ + width - 1 > width_) line_end();
    // The cells to the left go out first; the next run then starts after this character, as a run
    // has no gaps.
    flush();
    host_->store_character(static_cast<std::uint8_t>(row_ - 1),
                           static_cast<std::uint8_t>(column_ - 1), character, attribute_);
    column_ = static_cast<std::uint8_t>(column_ + width);
}

void Screen::put(std::uint8_t byte) {
    first_use();
    hide_cursor();
    if constexpr (host_conventions_built) {
        if (host_ != nullptr && (byte >= 0x80 || pending_length_ != 0)) {
            if (pending_length_ != 0 && byte < 0x80) {
                release_pending();
            } else {
                put_utf8(byte);
                return;
            }
        }
    }
    const std::uint8_t top = 1;
    switch (byte) {
    case 7:
        flush();
        (void)machine_.direct_console_output(7); // the console bell cannot fail
        return;
    case 9:
        // One blank at least is written: column 1 advances to 9, and with width 80 column 73
        // advances to 81, the pending wrap.
        do put_shown(' ');
        while ((column_ - 1) % 8 != 0);
        return;
    case 10:
    case 13: line_end(); return;
    case 11: move_to(top, 1); return;
    case 12:
        // Left to move_to(), the gathered cells would be stored after the window was blanked.
        flush();
        machine_.scroll_up(0, attribute_, 0, 0, static_cast<std::uint8_t>(bottom_row() - 1),
                           static_cast<std::uint8_t>(width_ - 1));
        move_to(top, 1);
        return;
    case 28:
        // Moving right never scrolls: at the end of the bottom row the position stays.
        if (column_ < width_)
            move_to(row_, static_cast<std::uint8_t>(column_ + 1));
        else if (row_ < bottom_row())
            move_to(static_cast<std::uint8_t>(row_ + 1), 1);
        return;
    case 29:
        if (column_ > width_)
            move_to(row_, width_);
        else if (column_ > 1)
            move_to(row_, static_cast<std::uint8_t>(column_ - 1));
        else if (row_ > top)
            move_to(static_cast<std::uint8_t>(row_ - 1), width_);
        return;
    case 30:
        if (row_ > top) move_to(static_cast<std::uint8_t>(row_ - 1), column_);
        return;
    case 31:
        if (row_ < bottom_row()) move_to(static_cast<std::uint8_t>(row_ + 1), column_);
        return;
    default: put_shown(byte); return;
    }
}

void Screen::hand_back(bool console_mode) {
    if (!first_use_done_) return;
    // flush() records the end of the report as the cursor position, so it has to run before found_
    // is put back.
    flush();
    if (!dos_moved_cursor_) {
        if (console_mode) {
            std::uint8_t column = column_ > width_ ? width_ : column_;
            machine_.set_cursor_position(page_, static_cast<std::uint8_t>(row_ - 1),
                                         static_cast<std::uint8_t>(column - 1));
        } else {
            machine_.set_cursor_position(page_, found_.row, found_.column);
        }
    }
    machine_.set_cursor_shape(shape_);
}

} // namespace tidyrun
