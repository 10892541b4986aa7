// The report: print_text, print_line and set_colour, in console mode on the PC text
// screen or in redirected mode as plain bytes with CR LF line ends (a host's conventions
// may end them with LF alone, write each line whole and show control bytes as \xNN).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "platform/machine.hpp"
#include "support/host.hpp"
#include "support/screen.hpp"
#include "support/strings.hpp"

namespace tidyrun {

class Report {
  public:
    Report(Machine& machine, const Host& host, StringSpace& strings)
        : machine_(machine), host_(host), strings_(strings), screen_(machine) {
        if constexpr (host_conventions_built) plain_redirected_lines_ = line_feed_alone_ = false;
    }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    /// Start-up: examines the screen and decides the output mode once, from the device
    /// information of standard output; records whether standard input and output are the
    /// console.
    void start_up();

    /// Writes text, after a line end when the line has been started and text does not fit in
    /// the rest of it. A temporary text is released. Console mode cannot fail; redirected, a
    /// critical error of the device raises its condition and the rest is not written; a lost
    /// byte (a full disk, a closed pipe) raises nothing, and from then on the report writes
    /// nothing more (see lost()).
    Completion print_text(String text);
    /// print_text, then a line end.
    Completion print_line(String text);
    /// print_line of bytes the program did not write itself (a host path), shown as
    /// shown_bytes.hpp says. The line is placed by the length of what it shows, so it starts
    /// where print_line of that shown text would; the bytes are not kept in string space.
    Completion print_shown_line(std::string_view bytes);
    /// Sets the colour of the characters stored from now on; 16 to 31 blink. Fails with 5
    /// outside 0 to 31, changing nothing. Never writes to standard output.
    Completion set_colour(std::int16_t foreground);

    /// Termination: gives the screen back (cursor place and shape).
    void hand_back() { screen_.hand_back(console_mode_); }
    /// DOS wrote to standard output on its own (the error report).
    void note_dos_output() {
        if (console_mode_) screen_.note_dos_output();
    }

    /// Whether standard input and standard output are the console, as start_up found them;
    /// console output is console mode.
    bool console_input() const { return console_input_; }
    bool console_output() const { return console_mode_; }
    /// Whether a write of the redirected report came back short. Its bytes are lost, and so
    /// would every later one be: on a full disk DOS would be asked to write each of them in
    /// turn, for nothing. So from then on the report, the error report too, writes nothing.
    bool lost() const { return lost_; }
    /// The report's line end: LF alone where the host's redirected text ends so, else CR LF.
    std::string_view line_end_text() const {
        return host_conventions_built && !console_mode_ && line_feed_alone_ ? "\n" : "\r\n";
    }

  private:
    Completion print(String text, bool line_end);
    /// A line end first when the line has been started and length columns do not fit in
    /// the rest of it.
    Completion start_text(std::uint32_t length);
    /// Writes bytes as they are, the line placed already.
    Completion write_text(std::span<const std::uint8_t> bytes);
    /// write_text of what the room did not take: a byte at a time, the room used again after
    /// each byte that moves the column otherwise.
    [[gnu::cold]] Completion write_rest(std::span<const std::uint8_t> bytes);
    Completion line_end();
    Completion write_byte(std::uint8_t byte);
    /// Redirected with the host's plain lines: the bytes, each control byte as \xNN.
    [[gnu::cold]] Completion write_shown(std::span<const std::uint8_t> bytes);
    /// Whether the redirected report writes lines whole and shows control bytes.
    bool plain_lines() const {
        return host_conventions_built && !console_mode_ && plain_redirected_lines_;
    }
    /// Redirected mode: of the bytes' start, those that only move the column on, stored in
    /// the machine's room while it lasts. Gives how many.
    std::size_t store_plain(std::span<const std::uint8_t> bytes);
    Completion write_raw(std::uint8_t byte);
    /// write_raw's DOS write of one byte, none once the report is lost.
    Completion write_out(std::uint8_t byte);
    std::uint32_t used_columns() const;

    Machine& machine_;
    const Host& host_;
    StringSpace& strings_;
    Screen screen_;
    bool console_mode_ = false;
    bool console_input_ = false;
    bool lost_ = false;
    /// The host conventions of a redirected report (HostConventions): set by the
    /// constructor where they are built, and never read elsewhere.
    bool plain_redirected_lines_;
    bool line_feed_alone_;
    /// Redirected mode: where the machine lets the report store its bytes itself.
    OutputRoom* room_ = nullptr;
    /// Redirected mode: the column the next byte would take on its line, from 1. Kept wide,
    /// since a redirected line may be far longer than the screen.
    std::uint32_t counted_column_ = 1;
    std::uint8_t background_ = 0;
    std::uint8_t border_ = 0;
};

} // namespace tidyrun
