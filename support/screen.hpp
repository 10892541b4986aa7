// The PC text screen as the report sees it: line width, a scrolling text window that
// leaves the last row alone, automatic wrapping with a pending wrap, and the control bytes.
#pragma once

#include <cstdint>

#include "platform/host_actions.hpp"
#include "platform/machine.hpp"

namespace tidyrun {

class Screen {
  public:
    explicit Screen(Machine& machine) : machine_(machine) {
        if constexpr (host_conventions_built) {
            host_ = nullptr;
            pending_length_ = 0;
            pending_need_ = 0;
        }
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    /// Start-up: reads mode, columns, page, rows, cursor, shape and adapter from the BIOS and
    /// sets the line width, the rows and the cursor; schedules a switch to a text mode when
    /// the display is in a mode the model does not support.
    void examine();

    /// The first operation that changes the screen calls this before its own work: the
    /// scheduled mode switch, the page select, the scroll a cursor on the last row asks for.
    void first_use();

    /// Writes one byte of the report: a control byte is carried out, any other is shown.
    /// With a host's cells by character, the bytes of a UTF-8 character are shown as it.
    void put(std::uint8_t byte);
    /// A host's cells by character from now on: its actions draw each UTF-8 character.
    void draw_characters_through(HostActions* host) {
        if constexpr (host_conventions_built) host_ = host;
    }
    /// The cells bytes take when put: one a byte, but where the host draws characters.
    std::uint32_t cells_of(const std::uint8_t* bytes, std::size_t size) const {
        if (!host_conventions_built || host_ == nullptr) return static_cast<std::uint32_t>(size);
        return cells_by_character(bytes, size);
    }
    /// Column 1 of the next row, scrolling the window on its bottom row.
    void line_end();
    /// Stores the cells gathered for the current row and brings the BIOS cursor variable up
    /// to date. Called at the end of every text written.
    void flush();

    /// The attribute of every character stored and every row blanked from now on.
    void set_attribute(std::uint8_t attribute) { attribute_ = attribute; }
    /// Output went to the screen through DOS (the error report), which moves the cursor the
    /// BIOS keeps; the hand-back then leaves the cursor where DOS put it.
    void note_dos_output() { dos_moved_cursor_ = true; }

    /// Termination: after a first use, the cursor is placed (console mode: where the report
    /// ended; otherwise where it was found) and given back its shape.
    void hand_back(bool console_mode);

    std::uint8_t width() const { return width_; }
    std::uint8_t cursor_column() const { return column_; }
    Adapter adapter() const { return adapter_; }

  private:
    static constexpr std::uint8_t max_width = 80;

    std::uint8_t bottom_row() const { return static_cast<std::uint8_t>(rows_ - 1); }
    void put_shown(std::uint8_t byte);
    /// Cells by character: a byte from 80h up, or one that continues a character begun.
    void put_utf8(std::uint8_t byte);
    /// The bytes of a character begun but not ended, each as its glyph.
    void release_pending();
    void put_character(char32_t character);
    std::uint32_t cells_by_character(const std::uint8_t* bytes, std::size_t size) const;
    void hide_cursor();
    void move_to(std::uint8_t row, std::uint8_t column);
    void scroll_window(std::uint8_t lines);

    Machine& machine_;
    Adapter adapter_ = Adapter::vga;
    std::uint8_t width_ = 80;
    std::uint8_t rows_ = 25;
    std::uint8_t page_ = 0;
    std::uint8_t row_ = 1;    ///< from 1
    std::uint8_t column_ = 1; ///< from 1; width + 1 is the pending wrap
    std::uint8_t attribute_ = 0x07;
    std::uint8_t switch_to_mode_ = 0;
    bool mode_switch_scheduled_ = false;
    bool scroll_pending_ = false;
    bool first_use_done_ = false;
    bool cursor_hidden_ = false;
    bool dos_moved_cursor_ = false;
    CursorState found_{}; ///< the BIOS cursor at start-up
    std::uint16_t shape_ = 0x0607;

    // A host's characters: set by the constructor where the host conventions are built, and
    // never read elsewhere, so the DOS program spends no code on them.
    HostActions* host_;
    std::uint8_t pending_[4];
    std::uint8_t pending_length_;
    std::uint8_t pending_need_;
    Cell run_[max_width];
    std::uint8_t run_length_ = 0;
    std::uint8_t run_column_ = 1;
};

} // namespace tidyrun
