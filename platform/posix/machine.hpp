// The POSIX machine: the DOS and BIOS services of the machine interface on Linux and other
// POSIX systems. This folder holds hosted code only, and everything in it stands for one of
// those services; deciding, printing and ending the program stay in the core.
//
// Standard output is the console when it is a terminal that takes ECMA-48 sequences; the PC
// text screen is then drawn on it, its bytes composed by the hosted TerminalSink and sent
// here. Anything else (a file, a pipe, a device, a terminal that cannot be driven) is
// redirected output, gathered in a buffer of 64 KiB (RedirectedOutput); ConsoleMachine
// decides between the two. The host file system is drive C:, kept by HostFiles, whose
// services FileServingMachine gives.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>

#include "platform/hosted/file_serving_machine.hpp"
#include "platform/hosted/terminal_sink.hpp"
#include "platform/machine.hpp"
#include "platform/posix/files.hpp"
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

    /// To standard error. Diagnostics are wanted unless standard error is the very terminal
    /// the console screen is drawn on, where its lines would be drawn over the report; it
    /// is apart unless it and standard output are one file or terminal (device and inode).
    void write_diagnostic(std::string_view line) override;
    /// Straight to standard output, console or not: nothing of the screen has started.
    void write_host_output(std::string_view line) override;
    /// strerror of the errno behind the last failed file service, once.
    std::string_view take_failure_reason() override;
    /// strerror of the errno that first lost the redirected report's bytes: EBADF where
    /// standard output was closed when the program started.
    std::string_view standard_output_loss() override;
    /// 128 + the number of the first stop signal caught, 0 while none.
    std::uint8_t stop_wanted() override;
    /// Writes the redirected report's buffer first. On a terminal standard input: discards
    /// what was typed ahead and reads one key. Anything else gives 0 at once.
    Outcome<std::uint8_t> flush_and_wait_for_key() override;
    void flush_keyboard() override;
    /// Writes the redirected report's buffer, gives the terminal back its modes, ends the
    /// process.
    [[noreturn]] void terminate(std::uint8_t exit_code) override;

  private:
    /// Handles 0 to 2: a terminal is the console (80D3h), standard output only when it can be
    /// driven; /dev/null is NUL (8084h), another character device 8080h, a file, pipe or
    /// socket a file on drive C: (0002h).
    Outcome<std::uint16_t> standard_device_information(std::uint16_t handle) override;
    /// The Ctrl-C vector pointed at this machine's handler catches the stop signals and
    /// Ctrl-Z (stops.hpp); any other Ctrl-C vector gives them back. Other vectors are only
    /// kept.
    void interrupt_vector_set(std::uint8_t number, FarPointer handler) override;
    /// A service composes bytes for the terminal from now on.
    void console_changes() override { composing_ = 1; }
    /// Sends what the service composed, after arming the terminal's restore on SIGTERM once
    /// the screen is in use.
    void console_changed() override;
    /// The cursor report of the terminal drawn on, asked once; none when it does not answer.
    std::optional<CursorState> find_console_cursor() override;
    /// Sends what the screen composed, as one write, and then the screen drawn anew if a
    /// continue came while it was composed.
    void send_screen();
    /// SIGCONT's action on the console: the screen drawn anew at once, or, while a service
    /// is composing, once its bytes are sent (the redraw must not be followed by them).
    static void redraw_after_continue(void* machine);

    bool console_input_ = false;
    RedirectedOutput redirected_;

    int query_fd_ = -1; ///< the terminal drawn on, open for reading its cursor report
    std::optional<hosted::TerminalSink> terminal_; ///< on the console only
    bool restore_armed_ = false;
    /// Set while a service composes bytes that are not sent yet (a redraw included): a
    /// continue then waits for them.
    volatile sig_atomic_t composing_ = 0;
    volatile sig_atomic_t redraw_waiting_ = 0;
    volatile sig_atomic_t send_cancelled_ = 0; ///< the redraw came while a send was under way
};

} // namespace tidyrun::posix
