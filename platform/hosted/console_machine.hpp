// A hosted machine's standard output: the console, where the PC text screen is drawn (a
// ConsoleModel over the host's ConsoleSink), or redirected output, gathered for the host's
// writes (GatheredOutput). The machine says which as it starts; from then on the writes to
// handle 1, direct console output and the BIOS screen services are decided here, once for
// every host. Redirected, the screen services do nothing at all. No system call: the sink
// and the gathered output's send make them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/host_actions.hpp"
#include "platform/hosted/console_model.hpp"
#include "platform/hosted/gathered_output.hpp"
#include "platform/hosted/hosted_machine.hpp"
#include "platform/machine.hpp"

namespace tidyrun::hosted {

class ConsoleMachine : public HostedMachine {
  public:
    /// Handle 1 only (any other is 6): redirected, the gathered report output, whose write
    /// failures are given by the call whose bytes made the buffer be written; on the
    /// console, the teletype, as DOS's console device does.
    Outcome<std::uint16_t> write_file(std::uint16_t handle,
                                      std::span<const std::uint8_t> bytes) override;
    /// The byte goes where a write of it to handle 1 goes: redirected, it joins the report's
    /// output in order; on the console it goes through the teletype, BEL ringing the bell.
    Status direct_console_output(std::uint8_t byte) override;
    /// Writes the redirected report's buffer; the console holds nothing back.
    Status commit_standard_output() override;
    /// The gathered output's room; none on the console.
    OutputRoom* standard_output_room() override;

    /// Mode 3 with 80 columns, or mode 1 with 40 when the console is narrower than 80
    /// columns; redirected output, whatever the window, has 80.
    VideoMode video_mode() override;
    /// The console's rows less one; redirected, 24.
    std::uint8_t font_information_rows(std::uint8_t preset_dl) override;
    /// On the console, where its cursor was found, asked once; the last row, column 0, where
    /// the host cannot tell and when redirected. Shape 0607h.
    CursorState cursor(std::uint8_t page) override;
    Adapter adapter() override { return Adapter::terminal; }
    void set_video_mode(std::uint8_t mode) override;
    /// There is one page.
    void select_page(std::uint8_t) override {}
    void set_cursor_shape(std::uint16_t shape) override;
    void set_cursor_position(std::uint8_t page, std::uint8_t row, std::uint8_t column) override;
    /// The core scrolls the text window over the full width; columns are the console's.
    void scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                   std::uint8_t bottom, std::uint8_t right) override;
    /// A console has no border.
    void set_border(std::uint8_t) override {}
    void store_cells(std::uint8_t page, std::uint8_t row, std::uint8_t column,
                     std::span<const Cell> cells) override;
    void set_cursor_variable(std::uint8_t page, std::uint8_t row, std::uint8_t column) override;
    /// The console draws a name's characters as themselves (HostActions::character_cells,
    /// store_character); redirected, no character has cells.
    std::uint8_t character_cells(char32_t character) override {
        return screen_ ? screen_->character_cells(character) : 0;
    }
    void store_character(std::uint8_t row, std::uint8_t column, char32_t character,
                         std::uint8_t attribute) override;

  protected:
    using HostedMachine::HostedMachine;
    ~ConsoleMachine() = default;

    /// Where redirected output is gathered; the machine gives it before any service, and it
    /// must outlive the machine's services.
    void gather_redirected_in(GatheredOutput& output) { redirected_ = &output; }
    /// Standard output is the console, a screen of rows (2 to 255) and columns (40 or 80)
    /// drawn through sink, which must outlive the machine's services. found is where the
    /// console's cursor is, where the host knows it now; else find_console_cursor is asked
    /// once the core asks.
    void draw_console_on(ConsoleSink& sink, std::uint8_t rows, std::uint8_t columns,
                         std::optional<CursorState> found = std::nullopt);
    bool console_output() const { return screen_.has_value(); }
    /// The screen drawn on the console; null when redirected.
    ConsoleModel* console_screen() { return screen_ ? &*screen_ : nullptr; }
    /// Termination's part: the redirected report's buffer written out, or the console given
    /// back.
    void end_standard_output();

    /// Before and after a service changes the console: a BIOS screen service or the
    /// teletype, never the cursor variable alone. After it, the sink has drawn the change.
    virtual void console_changes() {}
    virtual void console_changed() {}
    /// Where the console shows its cursor, asked the first time the core asks where the host
    /// did not tell at draw_console_on; none where the host cannot tell.
    virtual std::optional<CursorState> find_console_cursor() { return std::nullopt; }

  private:
    /// Runs change on the screen between the hooks; nothing when redirected.
    template <class Change>
    void change_console(Change change);
    Outcome<std::uint16_t> write_standard_output(std::span<const std::uint8_t> bytes);
    void note_found_cursor(CursorState found);

    std::optional<ConsoleModel> screen_;
    GatheredOutput* redirected_ = nullptr;
    std::optional<CursorState> found_cursor_;
};

} // namespace tidyrun::hosted
