#include "platform/posix/console.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tidyrun::posix {

namespace {

long milliseconds_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

/// Whether asking or changing the terminal would stop the process (SIGTTOU, SIGTTIN): it is
/// our controlling terminal and another process group owns the foreground.
bool in_background(int fd) {
    pid_t foreground = tcgetpgrp(fd);
    return foreground != -1 && foreground != getpgrp();
}

} // namespace

std::optional<WindowSize> window_size(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
    if (size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
    return WindowSize{size.ws_row, size.ws_col};
}

bool terminal_can_be_driven(const char* term) {
    return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

std::optional<CursorReport> parse_cursor_report(std::string_view bytes) {
    for (std::size_t start = bytes.find("\x1b["); start != std::string_view::npos;
         start = bytes.find("\x1b[", start + 1)) {
        std::size_t at = start + 2;
        int numbers[2] = {0, 0};
        bool valid = true;
        for (int n = 0; n < 2 && valid; ++n) {
            std::size_t digits = 0;
            while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits < 6) {
                numbers[n] = numbers[n] * 10 + (bytes[at] - '0');
                ++at;
                ++digits;
            }
            char expected = n == 0 ? ';' : 'R';
            valid = digits > 0 && at < bytes.size() && bytes[at] == expected;
            ++at;
        }
        if (valid) return CursorReport{numbers[0], numbers[1]};
    }
    return std::nullopt;
}

std::optional<CursorReport> query_cursor(int fd, int timeout_ms) {
    termios saved{};
    if (tcgetattr(fd, &saved) != 0 || in_background(fd)) return std::nullopt;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &quiet) != 0) return std::nullopt;

    write_to_terminal(fd, "\x1b[6n");
    std::string answer;
    std::optional<CursorReport> report;
    long deadline = milliseconds_now() + timeout_ms;
    for (;;) {
        long left = deadline - milliseconds_now();
        if (left <= 0) break;
        pollfd wait{fd, POLLIN, 0};
        int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char bytes[64];
        ssize_t got = read(fd, bytes, sizeof bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        answer.append(bytes, static_cast<std::size_t>(got));
        report = parse_cursor_report(answer);
        if (report) break;
    }
    tcsetattr(fd, TCSANOW, &saved);
    return report;
}

void discard_input(int fd) {
    if (isatty(fd) && !in_background(fd)) tcflush(fd, TCIFLUSH);
}

std::optional<std::uint8_t> read_key(int fd) {
    termios saved{};
    if (tcgetattr(fd, &saved) != 0 || in_background(fd)) return std::nullopt;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) return std::nullopt;
    std::optional<std::uint8_t> key;
    for (;;) {
        unsigned char byte = 0;
        ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got == 1) key = byte;
        break;
    }
    tcsetattr(fd, TCSANOW, &saved);
    return key;
}

void write_to_terminal(int fd, std::string_view bytes, const volatile sig_atomic_t* cancelled) {
    while (!bytes.empty() && (cancelled == nullptr || *cancelled == 0)) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd wait{fd, POLLOUT, 0};
                poll(&wait, 1, -1);
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace tidyrun::posix
