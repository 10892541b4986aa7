// The console drawn on a terminal: each change of the PC text screen (console_model.hpp)
// becomes the ECMA-48 sequences that make the terminal show the same. This only composes the
// bytes; the machine sends them, one write per service. The text window is every row but
// the last, the terminal's scrolling region, and the program wraps lines itself (autowrap
// off).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/hosted/console_model.hpp"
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

class TerminalSink final : public ConsoleSink {
  public:
    /// utf8 tells whether the terminal takes UTF-8 glyphs.
    explicit TerminalSink(bool utf8);

    /// The region set to the text window, the cursor put back where the screen has it
    /// (setting the region homes it), autowrap off.
    void begin(const ConsoleModel& screen) override;
    void clear(const ConsoleModel& screen) override;
    void show_cursor(const ConsoleModel& screen) override;
    void place_cursor(const ConsoleModel& screen) override;
    void draw(const ConsoleModel& screen, std::uint8_t row, std::uint8_t column,
              std::span<const Cell> cells) override;
    /// The text window scrolls within the region; any other area through a region of its
    /// own, the text window's set again after it.
    void scroll_up(const ConsoleModel& screen, std::uint8_t lines, std::uint8_t attribute,
                   std::uint8_t top, std::uint8_t bottom) override;
    /// A line feed on the terminal's last row, with the region the whole screen, scrolls
    /// everything up as the BIOS does and keeps the top row in the scrollback.
    void line_feed_scroll(const ConsoleModel& screen) override;
    void ring_bell() override;
    /// The terminal restore sequence, so the region is the whole screen again and the cursor
    /// stays where it is.
    void hand_back(const ConsoleModel& screen) override;

    /// After the terminal was given back meanwhile (a suspended run continued): the region,
    /// autowrap off, every row of the text window from the screen's first drawn row down to
    /// its bottom with its cells and attributes, the cursor's visibility and place. Rows
    /// above that one, the last row and the scrollback stay the terminal's. Empty when the
    /// screen is not in use. Once the screen is in use it never allocates: it may run in a
    /// signal handler, provided no service is composing and the view is not in use.
    std::string_view redraw(const ConsoleModel& screen);

    /// The bytes composed since the last call, which the caller sends in one write.
    std::string take_output() { return std::exchange(out_, std::string{}); }

  private:
    /// What a cell shows: its byte's glyph, the character drawn there, or nothing for the
    /// right half of a wide one, which the terminal filled with its left.
    void append_shown(std::string& out, char32_t shown, std::uint8_t byte) const;
    void select_attribute(std::uint8_t attribute);
    void move_to(std::uint8_t row, std::uint8_t column);
    void set_region(int top, int bottom);
    void set_window_region(const ConsoleModel& screen);

    std::optional<std::uint8_t> attribute_; ///< the rendition the terminal has, once known
    std::string out_;
    /// What redraw composes, reserved at begin for the largest redraw, so that it never
    /// allocates.
    std::string redraw_out_;
    std::array<std::string, 256> glyphs_;     ///< each byte's glyph, for the redraw
    std::array<std::string, 256> renditions_; ///< each attribute's SGR, for the redraw
};

} // namespace tidyrun::hosted
