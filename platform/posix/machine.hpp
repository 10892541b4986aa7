// The POSIX machine: the DOS and BIOS services of the machine interface on Linux and other
// POSIX systems. This folder holds hosted code only, and everything in it stands for one of
// those services; deciding, printing and ending the program stay in the core.
//
// Standard output is the console when it is a terminal that takes ECMA-48 sequences; the PC
// text screen is then drawn on it. Anything else (a file, a pipe, a device, a terminal that
// cannot be driven) is redirected output, gathered in a buffer of 64 KiB (RedirectedOutput),
// and the screen services do nothing at all. The host file system is drive C:, kept by
// HostFiles, whose services FileServingMachine gives.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>

#include "platform/hosted/console_model.hpp"
#include "platform/hosted/file_serving_machine.hpp"
#include "platform/hosted/terminal_sink.hpp"
#include "platform/machine.hpp"
#include "platform/posix/host_files.hpp"
#include "platform/posix/output.hpp"

namespace tidyrun::posix {

class PosixMachine final : public hosted::FileServingMachine<HostFiles> {
  public:
    /// Takes the command line, ignores SIGPIPE from here on, and looks at standard input,
    /// standard output and the controlling terminal once.
    PosixMachine(int argc, char** argv);
    PosixMachine(const PosixMachine&) = delete;
    PosixMachine& operator=(const PosixMachine&) = delete;
    /// Writes the redirected report's buffer, should the program end without terminate.
    ~PosixMachine();

    /// Handle 1 only: redirected, the buffered report output, whose write failures are
    /// given by the call whose bytes made the buffer be written; on the console, the
    /// teletype, as DOS's console device does.
    Outcome<std::uint16_t> write_file(std::uint16_t handle,
                                      std::span<const std::uint8_t> bytes) override;
    /// Writes the redirected report's buffer; the console holds nothing back.
    Status commit_standard_output() override;
    /// To standard error. Diagnostics are wanted unless standard error is the very terminal
    /// the console screen is drawn on, where its lines would be drawn over the report; it
    /// is apart unless it and standard output are one file or terminal (device and inode).
    void write_diagnostic(std::string_view line) override;
    /// Straight to standard output, console or not: nothing of the screen has started.
    void write_host_output(std::string_view line) override;
    /// strerror of the errno behind the last failed file service, once.
    std::string_view take_failure_reason() override;
    /// 128 + the number of the first stop signal caught, 0 while none.
    std::uint8_t stop_wanted() override;
    OutputRoom* standard_output_room() override {
        return console_output_ ? nullptr : redirected_.room();
    }
    /// Redirected, the byte joins the report's output in order; on the console it goes
    /// through the teletype, BEL ringing the terminal's bell.
    Status direct_console_output(std::uint8_t byte) override;
    /// Writes the redirected report's buffer first. On a terminal standard input: discards
    /// what was typed ahead and reads one key. Anything else gives 0 at once.
    Outcome<std::uint8_t> flush_and_wait_for_key() override;
    void flush_keyboard() override;
    /// Writes the redirected report's buffer, gives the terminal back its modes, ends the
    /// process.
    [[noreturn]] void terminate(std::uint8_t exit_code) override;

    /// Mode 3 with 80 columns, or mode 1 with 40 when the terminal drawn on is narrower than
    /// 80 columns; redirected output, whatever the terminal, has 80.
    VideoMode video_mode() override;
    /// The terminal's rows less one.
    std::uint8_t font_information_rows(std::uint8_t preset_dl) override;
    /// On the console, where the terminal reports its cursor, asked once; the last row,
    /// column 0, when it does not answer. Shape 0607h.
    CursorState cursor(std::uint8_t page) override;
    Adapter adapter() override { return Adapter::terminal; }
    void set_video_mode(std::uint8_t mode) override;
    void select_page(std::uint8_t page) override;
    void set_cursor_shape(std::uint16_t shape) override;
    void set_cursor_position(std::uint8_t page, std::uint8_t row, std::uint8_t column) override;
    /// The core scrolls the text window over the full width; columns are the terminal's.
    void scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                   std::uint8_t bottom, std::uint8_t right) override;
    /// A terminal has no border.
    void set_border(std::uint8_t) override {}
    void store_cells(std::uint8_t page, std::uint8_t row, std::uint8_t column,
                     std::span<const Cell> cells) override;
    void set_cursor_variable(std::uint8_t page, std::uint8_t row, std::uint8_t column) override;

  private:
    /// Handles 0 to 2: a terminal is the console (80D3h), standard output only when it can be
    /// driven; /dev/null is NUL (8084h), another character device 8080h, a file, pipe or
    /// socket a file on drive C: (0002h).
    Outcome<std::uint16_t> standard_device_information(std::uint16_t handle) override;
    /// The Ctrl-C vector pointed at this machine's handler catches the stop signals and
    /// Ctrl-Z (stops.hpp); any other Ctrl-C vector gives them back. Other vectors are only
    /// kept.
    void interrupt_vector_set(std::uint8_t number, FarPointer handler) override;
    /// Sends what the screen composed, as one write, and then the screen drawn anew if a
    /// continue came while it was composed.
    void send_screen();
    /// SIGCONT's action on the console: the screen drawn anew at once, or, while a service
    /// is composing, once its bytes are sent (the redraw must not be followed by them).
    static void redraw_after_continue(void* machine);
    /// Before each screen service: it is composing from now on, and the first arms the
    /// terminal's restore on SIGTERM.
    void screen_service_starts();

    bool console_output_ = false;
    bool console_input_ = false;
    RedirectedOutput redirected_;

    std::uint8_t rows_ = 25;
    std::uint8_t columns_ = 80;
    int query_fd_ = -1; ///< the terminal drawn on, open for reading its cursor report
    std::optional<CursorState> found_cursor_;
    std::optional<hosted::TerminalSink> terminal_; ///< on the console only
    std::optional<hosted::ConsoleModel> screen_;   ///< on the console only
    /// Set while a service composes bytes that are not sent yet (a redraw included): a
    /// continue then waits for them.
    volatile sig_atomic_t composing_ = 0;
    volatile sig_atomic_t redraw_waiting_ = 0;
    volatile sig_atomic_t send_cancelled_ = 0; ///< the redraw came while a send was under way
};

} // namespace tidyrun::posix
