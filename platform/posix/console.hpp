// The host terminal as the PC's console and keyboard: its size, whether it can be driven,
// the cursor report it answers, the bytes written to it, and keys read from it one at a
// time. What is drawn on it the hosted TerminalSink composes.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tidyrun::posix {

struct WindowSize {
    int rows = 0;
    int columns = 0;
};

/// The terminal's rows and columns (TIOCGWINSZ); none when fd is no terminal or does not
/// know its size.
std::optional<WindowSize> window_size(int fd);

/// Whether a terminal of this TERM value takes ECMA-48 sequences: TERM set, not empty and
/// not "dumb".
bool terminal_can_be_driven(const char* term);

/// A cursor position report, rows and columns from 1 as the terminal counts them.
struct CursorReport {
    int row = 0;
    int column = 0;
};

/// The first complete report (ESC [ row ; column R) in bytes read from the terminal; bytes
/// before it (keys typed ahead) are skipped.
std::optional<CursorReport> parse_cursor_report(std::string_view bytes);

/// Asks the terminal for its cursor position (DSR, ESC [ 6 n) and waits up to timeout_ms for
/// the answer, with echo and line editing off meanwhile. None when there is no answer in
/// time, or when the terminal cannot be asked without stopping the process (it belongs to
/// another process group in the foreground). Keys typed ahead while it waits are lost.
std::optional<CursorReport> query_cursor(int fd, int timeout_ms);

/// Discards the input the terminal holds that has not been read.
void discard_input(int fd);

/// Reads one key from the terminal without echo and without line editing, every key
/// (Ctrl-C too) a byte of its own; the terminal's modes are restored afterwards. None when fd
/// is no terminal or the read ends without a byte; it never blocks on anything else.
std::optional<std::uint8_t> read_key(int fd);

/// Writes all the bytes to a terminal, going on after interrupted and partial writes, unless
/// cancelled is given and becomes set meanwhile (a signal handler drew the screen anew), which
/// leaves the rest unsent. The screen cannot fail: a write error loses the rest.
void write_to_terminal(int fd, std::string_view bytes,
                       const volatile sig_atomic_t* cancelled = nullptr);

} // namespace tidyrun::posix
