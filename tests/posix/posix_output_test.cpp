// Redirected standard output on the POSIX machine, on real pipes, files, devices and
// terminals, with a clock the tests move by hand; the machine's commit and end of it; and
// the cursor report read back from a terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/console.hpp"
#include "platform/posix/machine.hpp"
#include "platform/posix/output.hpp"
#include "platform/posix/stops.hpp"

namespace tidyrun::posix {
namespace {

Outcome<std::uint16_t> write_text(RedirectedOutput& output, const std::string& text) {
    std::uint16_t count = 0;
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        Outcome<std::uint16_t> written = output.write(std::span<const std::uint8_t>(&byte, 1));
        if (!written.ok()) return written;
        count = static_cast<std::uint16_t>(count + written.value());
    }
    return count;
}

/// What a pipe holds now, without waiting.
std::string available(int fd) {
    std::string got;
    char buffer[256];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
            fcntl(read_end, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pipe() {
        if (read_end >= 0) close(read_end);
        if (write_end >= 0) close(write_end);
    }
};

/// A clock the test moves by hand, counting how often it is read. The output's clock is a
/// plain function, so there is one hand clock at a time: each one starts it at 0 again.
struct HandClock {
    HandClock() {
        now = std::chrono::milliseconds(0);
        reads = 0;
    }
    static inline std::chrono::milliseconds now{0};
    static inline unsigned reads = 0;
    RedirectedOutput::Clock clock() {
        return [] {
            ++reads;
            return now;
        };
    }
};

/// The size of what has reached a regular file.
std::size_t size_of(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

/// A terminal whose other side has closed: writes to it fail with EIO.
int hung_up_terminal() {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    close(master);
    return terminal;
}

Outcome<std::uint16_t> write_span(RedirectedOutput& output, const std::string& text) {
    return output.write(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(RedirectedOutput, LinesWaitUntilTheOldestHasWaited100Ms) {
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    HandClock time;
    RedirectedOutput output(pipe.write_end, false, time.clock());
    ASSERT_TRUE(write_text(output, "Deleted:  A.TXT\r\n").ok());
    EXPECT_EQ(available(pipe.read_end), "") << "a line waits for more";
    time.now = std::chrono::milliseconds(99);
    ASSERT_TRUE(write_text(output, "Deleted:  B.TXT\r\n").ok());
    EXPECT_EQ(available(pipe.read_end), "") << "the first line has waited 99 ms only";
    time.now = std::chrono::milliseconds(100);
    ASSERT_TRUE(write_text(output, "Deleted:  C.TXT\r").ok());
    EXPECT_EQ(available(pipe.read_end), "") << "the wait is looked at only at a line end";
    ASSERT_TRUE(write_text(output, "\n").ok());
    EXPECT_EQ(available(pipe.read_end),
              "Deleted:  A.TXT\r\nDeleted:  B.TXT\r\nDeleted:  C.TXT\r\n");
    time.now = std::chrono::milliseconds(500);
    ASSERT_TRUE(write_text(output, "Deleted:  D.TXT\r\n").ok());
    EXPECT_EQ(available(pipe.read_end), "") << "the next line starts a wait of its own";
    ASSERT_TRUE(write_text(output, "tail").ok());
    ASSERT_TRUE(output.flush().ok());
    EXPECT_EQ(available(pipe.read_end), "Deleted:  D.TXT\r\ntail") << "a flush sends the rest";
    EXPECT_EQ(time.reads, 4u) << "one clock read per line end, none per byte";
}

TEST(RedirectedOutput, FullBufferIsWrittenInOneGoNotPerLine) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int fd = fileno(file);
    HandClock time; // never moves: only the buffer's size makes it be written
    RedirectedOutput output(fd, false, time.clock());
    const std::string line = "0123456789ABCDE\n";
    static_assert(RedirectedOutput::buffer_bytes == 65536);
    for (int i = 0; i < 4095; ++i) ASSERT_TRUE(write_span(output, line).ok());
    ASSERT_TRUE(write_text(output, std::string(15, 'x')).ok());
    EXPECT_EQ(size_of(fd), 0u) << "65,535 bytes in 4,095 lines all wait";
    ASSERT_TRUE(write_text(output, "y").ok());
    EXPECT_EQ(size_of(fd), 65536u) << "the byte that fills the buffer has it written";
    ASSERT_TRUE(write_text(output, "z").ok());
    EXPECT_EQ(size_of(fd), 65536u);
    // One call larger than the room left: the buffer fills, goes out, and takes the rest.
    Outcome<std::uint16_t> large = write_span(output, std::string(60000, 'w'));
    ASSERT_TRUE(large.ok());
    EXPECT_EQ(large.value(), 60000);
    EXPECT_EQ(size_of(fd), 65536u) << "60,001 bytes wait";
    large = write_span(output, std::string(10000, 'v'));
    ASSERT_TRUE(large.ok());
    EXPECT_EQ(large.value(), 10000);
    EXPECT_EQ(size_of(fd), 131072u);
    ASSERT_TRUE(output.flush().ok());
    EXPECT_EQ(size_of(fd), 65536u + 1 + 60000 + 10000);
    std::fclose(file);
}

// The room the report stores its bytes in itself is the buffer: those bytes wait and go
// out as written ones do, and the buffer's last byte is still written, so that it is sent.
TEST(RedirectedOutput, BytesStoredInTheRoomGoOutAsWrittenOnes) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int fd = fileno(file);
    HandClock time;
    RedirectedOutput output(fd, false, time.clock());
    OutputRoom* room = output.room();
    std::size_t stored = 0;
    for (; room->next != room->end; ++stored) *room->next++ = 'r';
    EXPECT_EQ(stored, RedirectedOutput::buffer_bytes - 1);
    EXPECT_EQ(size_of(fd), 0u);
    ASSERT_TRUE(write_text(output, "y").ok());
    EXPECT_EQ(size_of(fd), 65536u) << "the write of the last byte sends the buffer";
    EXPECT_EQ(static_cast<std::size_t>(room->end - room->next), RedirectedOutput::buffer_bytes - 1);
    *room->next++ = 'a';
    *room->next++ = 'b';
    ASSERT_TRUE(write_text(output, "\n").ok());
    ASSERT_TRUE(output.flush().ok());
    ASSERT_EQ(size_of(fd), 65536u + 3);
    char tail[4] = {};
    ASSERT_EQ(pread(fd, tail, 3, 65536), 3);
    EXPECT_STREQ(tail, "ab\n");
    std::fclose(file);
}

TEST(RedirectedOutput, FullDiskAndClosedPipeLoseTheBytesWithoutFailing) {
    signal(SIGPIPE, SIG_IGN); // as the machine does from its start
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    Pipe closed;
    close(closed.read_end);
    closed.read_end = -1;
    struct Row {
        const char* name;
        int fd;
    } rows[] = {{"full disk", full}, {"pipe without reader", closed.write_end}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            SCOPED_TRACE("written at a line end after the wait");
            HandClock time;
            RedirectedOutput output(row.fd, false, time.clock());
            Outcome<std::uint16_t> waiting = write_text(output, "abc\r\n");
            ASSERT_TRUE(waiting.ok());
            EXPECT_EQ(waiting.value(), 5) << "bytes that wait count as written";
            time.now = std::chrono::milliseconds(100);
            std::uint8_t line_feed = '\n';
            Outcome<std::uint16_t> lost =
                output.write(std::span<const std::uint8_t>(&line_feed, 1));
            ASSERT_TRUE(lost.ok());
            EXPECT_EQ(lost.value(), 0) << "a short count, no failure";
            EXPECT_TRUE(write_text(output, "next line\n").ok()) << "output goes on";
            EXPECT_TRUE(output.flush().ok()) << "a flush loses them too, without failing";
        }
        {
            SCOPED_TRACE("written when the buffer is full");
            HandClock time;
            RedirectedOutput output(row.fd, false, time.clock());
            ASSERT_TRUE(write_span(output, std::string(65535, 'a')).ok());
            Outcome<std::uint16_t> lost = write_span(output, "yz");
            ASSERT_TRUE(lost.ok());
            EXPECT_EQ(lost.value(), 1) << "y went with the full buffer, z waits";
        }
    }
    close(full);
}

TEST(RedirectedOutput, NothingIsSentOnceBytesWereLost) {
    signal(SIGPIPE, SIG_IGN); // as the machine does from its start
    struct Row {
        const char* name;
        int error_number; // the loss: a write that fails so, or 0 for lose() itself
    } rows[] = {{"a pipe whose reader left", EPIPE}, {"standard output closed at start", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pipe pipe;
        HandClock time;
        RedirectedOutput output(pipe.write_end, false, time.clock());
        EXPECT_FALSE(output.lost());
        if (row.error_number == EPIPE) {
            // The reader goes, the write finds out, and a new reader comes too late.
            Pipe gone;
            close(gone.read_end);
            gone.read_end = -1;
            RedirectedOutput lost(gone.write_end, false, time.clock());
            ASSERT_TRUE(write_text(lost, "abc\n").ok());
            ASSERT_TRUE(lost.flush().ok());
            EXPECT_TRUE(lost.lost());
            EXPECT_EQ(lost.loss_error(), static_cast<std::uint32_t>(EPIPE));
            output.lose(EPIPE);
        } else {
            output.lose(EBADF);
        }
        EXPECT_TRUE(output.lost());
        Outcome<std::uint16_t> later = write_span(output, "later\n");
        ASSERT_TRUE(later.ok());
        EXPECT_EQ(later.value(), 0) << "a write after the loss takes nothing";
        ASSERT_TRUE(write_text(output, "stored\n").ok());
        EXPECT_TRUE(output.flush().ok());
        EXPECT_EQ(available(pipe.read_end), "") << "nothing reaches the host after the loss";
    }
}

TEST(RedirectedOutput, TerminalThatHungUpFailsTheWriteThatCausedIt) {
    using std::chrono::milliseconds;
    struct Row {
        const char* name;
        std::string before;  ///< written first, at 0 ms
        milliseconds at;     ///< when the trigger is written
        std::string trigger; ///< the one write that has the buffer written
    } rows[] = {
        {"a line end after the oldest line's wait", "ab\r\ncd", milliseconds(100), "\n"},
        {"the byte that fills the buffer", std::string(65535, 'a'), milliseconds(0), "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int terminal = hung_up_terminal();
        ASSERT_GE(terminal, 0);
        HandClock time;
        RedirectedOutput output(terminal, true, time.clock());
        ASSERT_TRUE(write_span(output, row.before).ok()) << "nothing is written before";
        time.now = row.at;
        Outcome<std::uint16_t> failed = write_span(output, row.trigger);
        ASSERT_TRUE(failed.is_critical());
        EXPECT_EQ(failed.critical_error().code, 0x0C);
        EXPECT_TRUE(failed.critical_error().character_device);
        EXPECT_EQ(failed.critical_error().extended_error, 0x1F);
        EXPECT_EQ(output.extended_error(), 0x1F);
        // What waited is gone with the failure: the next line alone is tried.
        EXPECT_TRUE(write_text(output, "x").ok());
        Outcome<std::size_t> again = output.flush();
        EXPECT_TRUE(again.is_critical()) << "the flush of the next line finds the device failed";
        close(terminal);
    }
}

TEST(RedirectedOutput, DeviceErrorsAreCriticalOthersAreNot) {
    struct Row {
        const char* name;
        int error_number;
        bool critical;
        std::uint8_t code;
        bool loses_bytes;
    } rows[] = {
        {"input/output error is a general failure", EIO, true, 0x0C, false},
        {"no such device or address is not ready", ENXIO, true, 0x02, false},
        {"no such device is not ready", ENODEV, true, 0x02, false},
        {"no medium is not ready", ENOMEDIUM, true, 0x02, false},
        {"read-only file system is write-protected", EROFS, true, 0x00, false},
        {"no space is a full disk", ENOSPC, false, 0, true},
        {"quota exceeded is a full disk", EDQUOT, false, 0, true},
        {"file too large is a full disk", EFBIG, false, 0, true},
        {"broken pipe loses the bytes", EPIPE, false, 0, true},
        {"bad descriptor is neither", EBADF, false, 0, false},
        {"an errno the table does not list is neither", EINVAL, false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<CriticalError> critical = critical_error_for(row.error_number, false);
        EXPECT_EQ(critical.has_value(), row.critical);
        if (critical) {
            EXPECT_EQ(critical->code, row.code);
            EXPECT_EQ(critical->extended_error, 0x13 + row.code);
        }
        EXPECT_EQ(loses_bytes(row.error_number), row.loses_bytes);
    }
}

/// Standard output of this process sent to fd while it lives (and TERM set to dumb, so
/// that a terminal on it is redirected output too); given back as it was afterwards.
struct StandardOutputTo {
    int saved = -1;
    std::string term;
    bool had_term = false;
    explicit StandardOutputTo(int fd) {
        std::fflush(stdout);
        saved = dup(1);
        dup2(fd, 1);
        if (const char* value = std::getenv("TERM")) {
            had_term = true;
            term = value;
        }
        setenv("TERM", "dumb", 1);
    }
    ~StandardOutputTo() {
        dup2(saved, 1);
        close(saved);
        if (had_term)
            setenv("TERM", term.c_str(), 1);
        else
            unsetenv("TERM");
    }
};

char program_name[] = "tidyrun";
char* no_arguments[] = {program_name, nullptr};

Outcome<std::uint16_t> write_report(PosixMachine& machine, const std::string& text) {
    auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return machine.write_file(1, std::span<const std::uint8_t>(bytes, text.size()));
}

TEST(PosixReportOutput, CommitAndTheMachinesEndWriteWhatWaits) {
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    std::string before_commit, after_commit, after_end;
    Status committed = success;
    {
        StandardOutputTo redirect(pipe.write_end);
        PosixMachine machine(1, no_arguments);
        (void)write_report(machine, "Deleted:  A.TXT\r\n");
        before_commit = available(pipe.read_end);
        committed = machine.commit_standard_output();
        after_commit = available(pipe.read_end);
        (void)write_report(machine, "Deleted:  B.TXT\r\n");
        (void)machine.direct_console_output('!');
    }
    after_end = available(pipe.read_end);
    EXPECT_EQ(before_commit, "") << "a single line waits";
    EXPECT_TRUE(committed.ok());
    EXPECT_EQ(after_commit, "Deleted:  A.TXT\r\n");
    EXPECT_EQ(after_end, "Deleted:  B.TXT\r\n!") << "the machine going away sends the rest";
}

TEST(PosixReportOutput, CommitOnAHungUpTerminalIsAGeneralFailure) {
    int terminal = hung_up_terminal();
    ASSERT_GE(terminal, 0);
    Status committed = success;
    std::uint16_t extended_error = 0;
    {
        StandardOutputTo redirect(terminal);
        PosixMachine machine(1, no_arguments);
        (void)write_report(machine, "Deleted:  A.TXT\r\n");
        committed = machine.commit_standard_output();
        extended_error = machine.extended_error();
    }
    close(terminal);
    ASSERT_TRUE(committed.is_critical());
    EXPECT_EQ(committed.critical_error().code, 0x0C);
    EXPECT_TRUE(committed.critical_error().character_device);
    EXPECT_EQ(extended_error, 0x1F) << "AH=59h answers for the commit";
}

/// How a child that body ran in ended, and what it wrote to the pipe it was given.
struct ChildEnd {
    int status = 0;
    std::string written;
};
ChildEnd run_in_child(const std::function<void(int pipe_end)>& body) {
    Pipe pipe;
    EXPECT_GE(pipe.read_end, 0);
    std::fflush(stdout);
    pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        body(pipe.write_end);
        _exit(0);
    }
    close(pipe.write_end);
    pipe.write_end = -1;
    ChildEnd end;
    EXPECT_EQ(waitpid(child, &end.status, 0), child);
    end.written = available(pipe.read_end);
    return end;
}

/// In a child: a new session whose controlling terminal is a new terminal's own side, so
/// the child is its foreground. Its descriptor, or -1.
int own_controlling_terminal() {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (setsid() < 0 || master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    return open(ptsname(master), O_RDWR);
}

TEST(PosixReportOutput, TerminateWritesWhatWaitsBeforeTheProcessEnds) {
    ChildEnd end = run_in_child([](int pipe_end) {
        dup2(pipe_end, 1);
        setenv("TERM", "dumb", 1);
        PosixMachine machine(1, no_arguments);
        (void)write_report(machine, "Deleted:  A.TXT\r\n");
        (void)write_report(machine, "a started line");
        machine.terminate(7);
    });
    ASSERT_TRUE(WIFEXITED(end.status));
    EXPECT_EQ(WEXITSTATUS(end.status), 7);
    EXPECT_EQ(end.written, "Deleted:  A.TXT\r\na started line");
}

TEST(PosixStandardHandles, AClosedOneIsNulNeverADescriptorOfTheMachines) {
    // The machine gives a closed standard handle /dev/null before anything of its own (the
    // file layer's inotify descriptor, say) can take the lowest free number and with it the
    // report or the diagnostics.
    for (int closed : {0, 1, 2}) {
        SCOPED_TRACE(closed);
        ChildEnd end = run_in_child([closed](int pipe_end) {
            setenv("TERM", "dumb", 1);
            close(closed);
            PosixMachine machine(1, no_arguments);
            Outcome<std::uint16_t> information =
                machine.device_information(static_cast<std::uint16_t>(closed));
            std::string text = information.ok() ? std::to_string(information.value()) : "none";
            if (write(pipe_end, text.data(), text.size()) < 0) _exit(1);
        });
        EXPECT_EQ(end.written, std::to_string(device_info::null_device));
    }
}

TEST(PosixReportOutput, ASecondStopSignalWritesTheCompleteLinesThatWait) {
    // The first stop signal only asks for a stop; the second ends the process at once. The
    // lines already complete in the buffer go out before it ends; a started line does not.
    ChildEnd end = run_in_child([](int pipe_end) {
        RedirectedOutput output(pipe_end, false);
        output.write_lines_on_second_stop();
        catch_stop_signals(true);
        (void)write_text(output, "Deleted:  A.TXT\r\nDeleted:  B.TXT\r\nDeleted:  C");
        raise(SIGINT);
        if (stop_signal() != SIGINT) _exit(3);
        raise(SIGINT);
        _exit(4); // not reached: the second signal ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit " << WEXITSTATUS(end.status);
    EXPECT_EQ(WTERMSIG(end.status), SIGINT);
    EXPECT_EQ(end.written, "Deleted:  A.TXT\r\nDeleted:  B.TXT\r\n");
}

/// The report's line width the machine gives (the video mode's columns), asked in a child
/// that has a terminal of the given width as its controlling terminal and, unless
/// on_the_terminal, a pipe as standard output. -1 when the child could not be set up.
int columns_given(int terminal_columns, bool on_the_terminal) {
    ChildEnd end = run_in_child([=](int pipe_end) {
        int terminal = own_controlling_terminal();
        struct winsize size {};
        size.ws_row = 25;
        size.ws_col = static_cast<unsigned short>(terminal_columns);
        if (terminal < 0 || ioctl(terminal, TIOCSWINSZ, &size) != 0) _exit(255);
        dup2(on_the_terminal ? terminal : pipe_end, 1);
        setenv("TERM", "xterm", 1);
        PosixMachine machine(1, no_arguments);
        _exit(machine.video_mode().columns);
    });
    if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) == 255) return -1;
    return WEXITSTATUS(end.status);
}

TEST(PosixVideoMode, RedirectedReportIsEightyColumnsWhateverTheTerminal) {
    struct Row {
        const char* name;
        int terminal_columns;
        bool on_the_terminal;
        int columns;
    } rows[] = {
        {"a narrow console is 40", 40, true, 40},
        {"a console of 79 is 40", 79, true, 40},
        {"a console of 80 is 80", 80, true, 80},
        {"a wide console is 80", 132, true, 80},
        {"redirected from a narrow terminal is 80", 40, false, 80},
        {"redirected from a wide terminal is 80", 132, false, 80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(columns_given(row.terminal_columns, row.on_the_terminal), row.columns);
    }
}

TEST(TerminalModes, QueuedOutputIsKeptAtCtrlCWhileTheRestoreIsArmed) {
    // In a child that has a terminal of its own as its controlling terminal, in the
    // foreground: arming sets NOFLSH, disarming clears it; each step is an exit code bit.
    ChildEnd end = run_in_child([](int) {
        int terminal = own_controlling_terminal();
        if (terminal < 0) _exit(64);
        auto noflsh = [terminal] {
            termios modes{};
            return tcgetattr(terminal, &modes) == 0 && (modes.c_lflag & NOFLSH) != 0;
        };
        int result = noflsh() ? 1 : 0;
        restore_on_termination(terminal, "x", 1);
        if (!noflsh()) result |= 2;
        restore_on_termination(-1, nullptr, 0);
        if (noflsh()) result |= 4;
        _exit(result);
    });
    ASSERT_TRUE(WIFEXITED(end.status));
    EXPECT_EQ(WEXITSTATUS(end.status), 0) << "1: set before, 2: not set armed, 4: left set";
}

TEST(CursorReport, TheFirstCompleteReportIsTaken) {
    struct Row {
        const char* name;
        std::string bytes;
        bool found;
        int row, column;
    } rows[] = {
        {"plain report", "\x1b[24;1R", true, 24, 1},
        {"large numbers", "\x1b[120;200R", true, 120, 200},
        {"keys typed ahead first", "ls -l\r\x1b[3;17R", true, 3, 17},
        {"an arrow key before it", "\x1b[A\x1b[5;9R", true, 5, 9},
        {"incomplete", "\x1b[24;", false, 0, 0},
        {"no column", "\x1b[24R", false, 0, 0},
        {"no digits", "\x1b[;R", false, 0, 0},
        {"nothing", "", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<CursorReport> report = parse_cursor_report(row.bytes);
        ASSERT_EQ(report.has_value(), row.found);
        if (report) {
            EXPECT_EQ(report->row, row.row);
            EXPECT_EQ(report->column, row.column);
        }
    }
}

} // namespace
} // namespace tidyrun::posix
