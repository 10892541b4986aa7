/*
 * Counts console stop events in an atomic, which the handler raises on its own thread and the
 * program polls. The first event only leaves its mark; a later one runs the armed action and ends
 * the process.
 */
#include "platform/windows/stops.hpp"

#include <windows.h>

#include <atomic>

namespace tidyrun::windows {

namespace {

constexpr UINT stopped_exit_code = 130;

std::atomic<int> events_seen{0};
std::atomic<void (*)(void*)> second_stop_action{nullptr};
std::atomic<void*> second_stop_context{nullptr};
bool catching = false;

BOOL WINAPI stop_handler(DWORD event) {
    // fetch_add gives the count before this event, so exactly one event sees 0 even when two
    // arrive together.
    if (events_seen.fetch_add(1) > 0) {
        if (void (*action)(void*) = second_stop_action.load()) action(second_stop_context.load());
        ExitProcess(stopped_exit_code);
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Windows ends the process once this returns: the program ends itself meanwhile.
    Sleep(INFINITE);
    return TRUE;
}

} // namespace

void catch_stop_events(bool on) {
    // Windows keeps a list of handlers, and a repeated call would put this one in twice.
    if (on == catching) return;
    catching = on;
    SetConsoleCtrlHandler(stop_handler, on ? TRUE : FALSE);
}

bool stop_event_seen() {
    return events_seen.load() != 0;
}

void on_second_stop(void (*action)(void* context), void* context) {
    second_stop_context.store(context);
    second_stop_action.store(action);
}

} // namespace tidyrun::windows
