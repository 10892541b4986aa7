/*
 * Sends DOS output and the BIOS screen services either to the drawn text screen or to the gathered
 * buffer, depending on whether screen_ holds a model. Services that draw go through one helper,
 * which puts the host's two hooks around the change, while queries answer from the model or from
 * fixed values for redirected output. The buffer pointer is dereferenced without a check when
 * there is no screen, so one of the two must be set up before output is written, committed or
 * ended.
 */
#include "platform/hosted/console_machine.hpp"

namespace tidyrun::hosted {

namespace {
constexpr std::uint16_t standard_output = 1;
constexpr std::uint16_t normal_cursor_shape = 0x0607;
constexpr std::uint8_t redirected_rows = 25;
} // namespace

void ConsoleMachine::draw_console_on(ConsoleSink& sink, std::uint8_t rows, std::uint8_t columns,
                                     std::optional<CursorState> found) {
    // The model has to exist before a known cursor is noted, because noting it writes through
    // screen_. Without one, found_cursor_ stays empty and cursor() looks for the place later.
    screen_.emplace(sink, rows, columns);
    if (found) note_found_cursor(*found);
}

template <class Change>
void ConsoleMachine::change_console(Change change) {
    // On a console the hooks run even if the model then changes nothing, as for a scroll area off
    // the screen. The change runs before this returns, so a lambda may hold a span without copying
    // its bytes.
    if (!screen_) return;
    console_changes();
    change(*screen_);
    console_changed();
}

void ConsoleMachine::end_standard_output() {
    if (screen_)
        change_console([](ConsoleModel& screen) { screen.hand_back(); });
    else
        (void)redirected_->flush();
}

void ConsoleMachine::store_character(std::uint8_t row, std::uint8_t column, char32_t character,
                                     std::uint8_t attribute) {
    change_console(
        [=](ConsoleModel& screen) { screen.store_character(row, column, character, attribute); });
}

// ---- Standard output --------------------------------------------------------------------

Outcome<std::uint16_t> ConsoleMachine::write_standard_output(std::span<const std::uint8_t> bytes) {
    if (!screen_) return write_gathered(*redirected_, bytes);
    change_console([bytes](ConsoleModel& screen) { screen.teletype(bytes); });
    // The model reports no failure, so the console counts all the bytes as written; an error can
    // come only from the redirected path.
    return static_cast<std::uint16_t>(bytes.size());
}

Outcome<std::uint16_t> ConsoleMachine::write_file(std::uint16_t handle,
                                                  std::span<const std::uint8_t> bytes) {
    if (handle != standard_output)
        return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
    return write_standard_output(bytes);
}

// The error report goes through direct_console_output into the same buffer as the report
// before it, in order, so nothing needs writing out before it starts.
Status ConsoleMachine::direct_console_output(std::uint8_t byte) {
    Outcome<std::uint16_t> written = write_standard_output(std::span<const std::uint8_t>(&byte, 1));
    if (!written.ok()) return written;
    return success;
}

Status ConsoleMachine::commit_standard_output() {
    if (screen_) return success;
    return commit_gathered(*redirected_);
}

OutputRoom* ConsoleMachine::standard_output_room() {
    return screen_ ? nullptr : redirected_->room();
}

// ---- The screen -------------------------------------------------------------------------

VideoMode ConsoleMachine::video_mode() {
    return screen_ && screen_->columns() == 40 ? VideoMode{1, 40, 0} : VideoMode{3, 80, 0};
}

std::uint8_t ConsoleMachine::font_information_rows(std::uint8_t) {
    return static_cast<std::uint8_t>((screen_ ? screen_->rows() : redirected_rows) - 1);
}

// Needs a screen. The place also becomes the model's cursor variable, so the teletype goes on from
// there; the model clamps its copy to the screen, while found_cursor_ keeps the values as given.
void ConsoleMachine::note_found_cursor(CursorState found) {
    found_cursor_ = found;
    screen_->set_cursor_variable(found.row, found.column);
}

CursorState ConsoleMachine::cursor(std::uint8_t) {
    if (!screen_) return CursorState{redirected_rows - 1, 0, normal_cursor_shape};
    // The answer is kept after the first call and does not follow later cursor moves. If the host
    // cannot tell, a console of 25 rows gives row 24, column 0.
    if (!found_cursor_) {
        CursorState last_row{static_cast<std::uint8_t>(screen_->rows() - 1), 0,
                             normal_cursor_shape};
        note_found_cursor(find_console_cursor().value_or(last_row));
    }
    return *found_cursor_;
}

void ConsoleMachine::set_video_mode(std::uint8_t) {
    change_console([](ConsoleModel& screen) { screen.set_video_mode(); });
}

void ConsoleMachine::set_cursor_shape(std::uint16_t shape) {
    change_console([shape](ConsoleModel& screen) { screen.set_cursor_shape(shape); });
}

void ConsoleMachine::set_cursor_position(std::uint8_t, std::uint8_t row, std::uint8_t column) {
    change_console([=](ConsoleModel& screen) { screen.set_cursor_position(row, column); });
}

void ConsoleMachine::scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                               std::uint8_t, std::uint8_t bottom, std::uint8_t) {
    change_console([=](ConsoleModel& screen) { screen.scroll_up(lines, attribute, top, bottom); });
}

void ConsoleMachine::store_cells(std::uint8_t, std::uint8_t row, std::uint8_t column,
                                 std::span<const Cell> cells) {
    change_console([=](ConsoleModel& screen) { screen.store_cells(row, column, cells); });
}

void ConsoleMachine::set_cursor_variable(std::uint8_t, std::uint8_t row, std::uint8_t column) {
    if (screen_) screen_->set_cursor_variable(row, column);
}

} // namespace tidyrun::hosted
