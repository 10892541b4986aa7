/*
 * Sets the process's signal dispositions and keeps what is needed to undo them. The break keys go
 * back to their first saved actions, and SIGTERM writes the armed sequence before ending the
 * process. The handler shares its state with the arming function through volatile globals.
 */
#include "platform/posix/signals.hpp"

#include <csignal>

#include <unistd.h>

namespace tidyrun::posix {

namespace {

struct SavedActions {
    bool saved = false;
    struct sigaction interrupt {};
    struct sigaction quit {};
};
SavedActions break_keys;

volatile sig_atomic_t restore_fd = -1;
const char* volatile restore_sequence = nullptr;
volatile unsigned long restore_length = 0;

extern "C" void on_termination(int number) {
    const char* sequence = restore_sequence;
    if (sequence != nullptr && restore_fd >= 0) {
        ssize_t ignored = write(restore_fd, sequence, restore_length);
        (void)ignored;
    }
    // SIGTERM is blocked while its handler runs, so the raised one ends the process as the handler
    // returns.
    signal(number, SIG_DFL);
    raise(number);
}

} // namespace

void ignore_broken_pipes() {
    signal(SIGPIPE, SIG_IGN);
}

void ignore_break_keys(bool on) {
    if (on) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        // Saved only once: a second call with on would otherwise save SIG_IGN as the disposition
        // to give back.
        if (!break_keys.saved) {
            sigaction(SIGINT, &ignore, &break_keys.interrupt);
            sigaction(SIGQUIT, &ignore, &break_keys.quit);
            break_keys.saved = true;
        } else {
            sigaction(SIGINT, &ignore, nullptr);
            sigaction(SIGQUIT, &ignore, nullptr);
        }
        return;
    }
    if (!break_keys.saved) return;
    sigaction(SIGINT, &break_keys.interrupt, nullptr);
    sigaction(SIGQUIT, &break_keys.quit, nullptr);
}

void restore_on_termination(int fd, const char* sequence, unsigned long length) {
    // Null while the other two change, so a SIGTERM in between never pairs the old sequence with
    // the new descriptor or length.
    restore_sequence = nullptr;
    restore_fd = fd;
    restore_length = length;
    restore_sequence = sequence;
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    if (current.sa_handler == SIG_IGN) return; // whoever started us wants it ignored
    struct sigaction action {};
    action.sa_handler = sequence != nullptr ? on_termination : SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace tidyrun::posix
