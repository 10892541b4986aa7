// Ctrl-C, Ctrl-Break and closing the console: each asks for a stop at the next file
// boundary, which the core makes; a second while it stops ends the process at once.
#pragma once

namespace tidyrun::windows {

/// While on is true, the console's Ctrl-C, Ctrl-Break, close, logoff and shutdown events
/// only ask for a stop (stop_event_seen); a second ends the process with exit code 130,
/// after the armed action. A close, logoff or shutdown waits (as long as Windows allows)
/// for the program to end itself. false gives the events back to Windows.
void catch_stop_events(bool on);

/// Whether a stop event came.
bool stop_event_seen();

/// Arms what a second event does before the process ends (write the complete lines of the
/// report, give the console back), with context; it runs on the thread Windows makes for
/// the event. Null disarms.
void on_second_stop(void (*action)(void* context), void* context);

} // namespace tidyrun::windows
