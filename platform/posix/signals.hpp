// The signals of the run: SIGPIPE always ignored, the break keys ignored on request, and a
// terminal that SIGTERM leaves as it was found.
#pragma once

namespace tidyrun::posix {

/// From now on a write to a pipe whose reader has gone fails with EPIPE instead of ending
/// the process.
void ignore_broken_pipes();

/// Ctrl-C (SIGINT) and Ctrl-\ (SIGQUIT) are ignored while on is true; false gives them back
/// the dispositions they had when first ignored.
void ignore_break_keys(bool on);

/// While a sequence is armed, SIGTERM first sends it to fd (to give the terminal back its
/// modes), then ends the process as SIGTERM would have. The sequence must outlive the arming;
/// null disarms.
void restore_on_termination(int fd, const char* sequence, unsigned long length);

} // namespace tidyrun::posix
