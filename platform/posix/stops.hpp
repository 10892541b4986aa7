// The signals of the run: SIGPIPE always ignored; the stop signals asking for a stop at the
// next file boundary; Ctrl-Z giving the terminal back while the process is suspended; and
// a terminal that an ending signal leaves as it was found.
#pragma once

#include <csignal>

namespace tidyrun::posix {

/// From now on a write to a pipe whose reader has gone fails with EPIPE instead of ending
/// the process.
void ignore_broken_pipes();

/// While on is true, SIGINT, SIGTERM, SIGHUP and SIGQUIT only ask for a stop (stop_signal),
/// and a second of them ends the process at once as that signal would, after sending the
/// armed restore sequence; SIGTSTP sends that sequence before the process stops, and a
/// continue calls the armed action (call_on_continue). A signal ignored when this was first called
/// stays ignored. false gives every one of them back the disposition it had then.
void catch_stop_signals(bool on);

/// The number of the first stop signal caught, 0 while none.
int stop_signal();

/// Arms what SIGCONT calls, in its handler, with context: it must be async-signal-safe. A
/// suspension (SIGTSTP) waits until it returns. Null disarms.
void call_on_continue(void (*action)(void* context), void* context);

/// Arms what a second stop signal writes before it ends the process: the complete lines (up
/// to the last LF) of the output gathered from begin to *next, to fd, unless *sending says a
/// write of them is under way. The three must outlive the arming.
void write_lines_on_second_stop(int fd, const unsigned char* begin, unsigned char* const* next,
                                const volatile sig_atomic_t* sending);

/// While a sequence is armed, SIGTERM first sends it to fd (to give the terminal back its
/// modes), then ends the process as SIGTERM would have; the caught stop signals send it too
/// where they end or suspend the process. The sequence must outlive the arming; null
/// disarms. While armed, the terminal's NOFLSH is also set where this process is its
/// foreground (so typing Ctrl-C throws away no output already written), and cleared again
/// wherever the sequence is sent and at the disarming.
void restore_on_termination(int fd, const char* sequence, unsigned long length);

} // namespace tidyrun::posix
