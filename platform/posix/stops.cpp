#include "platform/posix/stops.hpp"

#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace tidyrun::posix {

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int suspension_signals[] = {SIGTSTP, SIGCONT};

struct SavedActions {
    bool saved = false;
    struct sigaction stop[4]{};
    struct sigaction suspension[2]{};
};
SavedActions saved_actions;

volatile sig_atomic_t caught_stop = 0;
void (*volatile continue_action)(void*) = nullptr;
void* volatile continue_context = nullptr;

volatile sig_atomic_t restore_fd = -1;
const char* volatile restore_sequence = nullptr;
volatile unsigned long restore_length = 0;

volatile sig_atomic_t pending_fd = -1;
const unsigned char* volatile pending_begin = nullptr;
unsigned char* const volatile* pending_next = nullptr;
const volatile sig_atomic_t* pending_sending = nullptr;

/// Async-signal-safe: the complete lines of the armed output that wait to be written, unless
/// a write of them is under way (its bytes would go twice).
void send_pending_lines() {
    const unsigned char* begin = pending_begin;
    if (begin == nullptr || pending_fd < 0 || *pending_sending != 0) return;
    const unsigned char* end = *pending_next;
    while (end > begin && end[-1] != '\n') --end;
    while (begin < end) {
        ssize_t written = write(pending_fd, begin, static_cast<std::size_t>(end - begin));
        if (written <= 0) return;
        begin += written;
    }
}

volatile sig_atomic_t noflsh_set_on = -1; ///< the terminal whose NOFLSH this program set

/// Async-signal-safe. Sets NOFLSH on the terminal at fd where this process is its
/// foreground and the bit is clear: the line discipline then keeps the output still queued
/// when Ctrl-C is typed, so no report line that was written is thrown away.
void keep_queued_output(int fd) {
    if (fd < 0 || noflsh_set_on >= 0 || tcgetpgrp(fd) != getpgrp()) return;
    termios modes{};
    if (tcgetattr(fd, &modes) != 0 || (modes.c_lflag & NOFLSH) != 0) return;
    modes.c_lflag |= NOFLSH;
    if (tcsetattr(fd, TCSANOW, &modes) == 0) noflsh_set_on = fd;
}

/// Async-signal-safe: clears the NOFLSH this program set, the terminal's other modes left as
/// they are now.
void give_back_queued_output() {
    int fd = noflsh_set_on;
    if (fd < 0) return;
    noflsh_set_on = -1;
    // Also from the background, where a change of modes would otherwise stop the process.
    sigset_t ttou{};
    sigset_t before{};
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    termios modes{};
    if (tcgetattr(fd, &modes) == 0) {
        modes.c_lflag &= ~static_cast<tcflag_t>(NOFLSH);
        tcsetattr(fd, TCSANOW, &modes);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

/// Async-signal-safe: the armed restore sequence, if any.
void send_restore_sequence() {
    const char* sequence = restore_sequence;
    if (sequence != nullptr && restore_fd >= 0) {
        ssize_t ignored = write(restore_fd, sequence, restore_length);
        (void)ignored;
    }
    give_back_queued_output();
}

/// Ends the process as the signal would, the terminal given back first.
void end_by(int number) {
    send_restore_sequence();
    signal(number, SIG_DFL);
    raise(number); // delivered as the handler returns
}

extern "C" void on_termination(int number) {
    end_by(number);
}

extern "C" void on_stop_signal(int number) {
    if (caught_stop == 0) {
        caught_stop = number;
        return;
    }
    send_pending_lines();
    end_by(number);
}

void catch_with(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int other : stop_signals) sigaddset(&action.sa_mask, other);
    sigaddset(&action.sa_mask, SIGTSTP); // a suspension waits for the handler to end
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

extern "C" void on_suspend(int) {
    int saved_errno = errno;
    send_restore_sequence();
    signal(SIGTSTP, SIG_DFL);
    sigset_t suspend{};
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP); // the process stops here until it is continued
    if (restore_sequence != nullptr) keep_queued_output(restore_fd);
    catch_with(SIGTSTP, on_suspend);
    errno = saved_errno;
}

extern "C" void on_continue(int) {
    int saved_errno = errno;
    void (*action)(void*) = continue_action;
    if (action != nullptr) action(continue_context);
    errno = saved_errno;
}

bool ignored(const struct sigaction& action) {
    return action.sa_handler == SIG_IGN;
}

} // namespace

void ignore_broken_pipes() {
    signal(SIGPIPE, SIG_IGN);
}

void catch_stop_signals(bool on) {
    if (!saved_actions.saved) {
        if (!on) return;
        for (int i = 0; i < 4; ++i) sigaction(stop_signals[i], nullptr, &saved_actions.stop[i]);
        for (int i = 0; i < 2; ++i)
            sigaction(suspension_signals[i], nullptr, &saved_actions.suspension[i]);
        saved_actions.saved = true;
    }
    if (!on) {
        for (int i = 0; i < 4; ++i) sigaction(stop_signals[i], &saved_actions.stop[i], nullptr);
        for (int i = 0; i < 2; ++i)
            sigaction(suspension_signals[i], &saved_actions.suspension[i], nullptr);
        return;
    }
    for (int i = 0; i < 4; ++i)
        if (!ignored(saved_actions.stop[i])) catch_with(stop_signals[i], on_stop_signal);
    if (!ignored(saved_actions.suspension[0])) catch_with(SIGTSTP, on_suspend);
    catch_with(SIGCONT, on_continue);
}

int stop_signal() {
    return caught_stop;
}

void call_on_continue(void (*action)(void* context), void* context) {
    continue_action = nullptr;
    continue_context = context;
    continue_action = action;
}

void write_lines_on_second_stop(int fd, const unsigned char* begin, unsigned char* const* next,
                                const volatile sig_atomic_t* sending) {
    pending_begin = nullptr;
    pending_fd = fd;
    pending_next = next;
    pending_sending = sending;
    pending_begin = begin;
}

void restore_on_termination(int fd, const char* sequence, unsigned long length) {
    restore_sequence = nullptr;
    give_back_queued_output();
    restore_fd = fd;
    restore_length = length;
    restore_sequence = sequence;
    if (sequence != nullptr) keep_queued_output(fd);
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    if (current.sa_handler == SIG_IGN) return;        // whoever started us wants it ignored
    if (current.sa_handler == on_stop_signal) return; // a stop is caught, and ends the same
    struct sigaction action {};
    action.sa_handler = sequence != nullptr ? on_termination : SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace tidyrun::posix
