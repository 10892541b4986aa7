// Redirected standard output on the POSIX machine, on real pipes, devices and terminals,
// and the cursor report read back from a terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/redirected_output.hpp"
#include "platform/posix/terminal_io.hpp"

namespace tidyrun::posix {
namespace {

// Hands the text over one byte per write call, so the tests see how a line is gathered across
// calls. The first failed write is returned as it is and the rest of the text is not tried;
// otherwise the result is the sum of the accepted counts. The sum has 16 bits, so a text must stay
// below 65536 bytes.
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
        // The read end is non-blocking, so an empty pipe gives -1 at once and ends the loop, as
        // end of file does with 0. A read error also looks like an empty pipe here.
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Owns both descriptors and closes them at the end of the scope, so a Pipe must not be copied. -1
// marks an end that is not open, which is also how a failed pipe() shows: the tests check read_end
// before they use it.
struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
            // Without this flag available() would wait forever on an empty pipe, because the write
            // end is still open in the same process.
            fcntl(read_end, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pipe() {
        if (read_end >= 0) close(read_end);
        if (write_end >= 0) close(write_end);
    }
};

TEST(RedirectedOutput, EachLineGoesOutWholeWhenItsLineFeedIsWritten) {
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    RedirectedOutput output(pipe.write_end, false);
    ASSERT_TRUE(write_text(output, "Deleted:  ").ok());
    EXPECT_EQ(available(pipe.read_end), "") << "a started line waits for its end";
    // A carriage return does not release the line; the two bytes of the line end arrive in
    // separate calls and the line feed alone counts.
    ASSERT_TRUE(write_text(output, "A.TXT\r").ok());
    EXPECT_EQ(available(pipe.read_end), "");
    ASSERT_TRUE(write_text(output, "\n").ok());
    EXPECT_EQ(available(pipe.read_end), "Deleted:  A.TXT\r\n");
    ASSERT_TRUE(write_text(output, "tail").ok());
    ASSERT_TRUE(output.flush().ok());
    EXPECT_EQ(available(pipe.read_end), "tail") << "the end of the program sends the rest";
}

TEST(RedirectedOutput, FullDiskAndClosedPipeLoseTheBytesWithoutFailing) {
    signal(SIGPIPE, SIG_IGN); // as the machine does from its start
    struct Row {
        const char* name;
        int fd;
    };
    // Opening /dev/full succeeds and each write to it fails with ENOSPC, which gives a full disk
    // without filling one.
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    Pipe closed;
    // With its one reader closed, a write to the pipe fails with EPIPE. The field goes back to -1
    // so that the destructor does not close the same number a second time, when it may already
    // belong to another file.
    close(closed.read_end);
    closed.read_end = -1;
    Row rows[] = {{"full disk", full}, {"pipe without reader", closed.write_end}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RedirectedOutput output(row.fd, false);
        Outcome<std::uint16_t> waiting = write_text(output, "abc");
        ASSERT_TRUE(waiting.ok());
        EXPECT_EQ(waiting.value(), 3) << "bytes that wait count as written";
        std::uint8_t line_feed = '\n';
        // The line feed sends the waiting "abc" together with itself. The count covers this call
        // alone: the three earlier bytes were already reported as written, so losing all four
        // still gives 0.
        Outcome<std::uint16_t> lost = output.write(std::span<const std::uint8_t>(&line_feed, 1));
        ASSERT_TRUE(lost.ok());
        EXPECT_EQ(lost.value(), 0) << "a short count, no failure";
        EXPECT_TRUE(write_text(output, "next line\n").ok()) << "output goes on";
    }
    close(full);
}

TEST(RedirectedOutput, TerminalThatHungUpIsAGeneralFailureAtTheLineEnd) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process,
    // which could otherwise get SIGHUP when the master closes.
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    close(master); // the terminal hangs up: writes fail with EIO

    RedirectedOutput output(terminal, true);
    ASSERT_TRUE(write_text(output, "ab").ok()) << "nothing is written before the line end";
    // The earlier "ab" only waited, so the EIO comes out at the line feed, as a critical error
    // rather than a short count. The extended code is 0x13 plus the critical code: 0x13 + 0x0C =
    // 0x1F.
    Outcome<std::uint16_t> failed = write_text(output, "\n");
    ASSERT_TRUE(failed.is_critical());
    EXPECT_EQ(failed.critical_error().code, 0x0C);
    EXPECT_TRUE(failed.critical_error().character_device);
    EXPECT_EQ(failed.critical_error().extended_error, 0x1F);
    EXPECT_EQ(output.extended_error(), 0x1F);
    // The failed line is gone: the next line alone is tried.
    EXPECT_TRUE(write_text(output, "x").ok());
    close(terminal);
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
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An error number is critical, loses bytes, or is neither, and no row is both. EBADF
        // stands for the third kind, which must not be taken for a full disk.
        std::optional<CriticalError> critical = critical_error_for(row.error_number, false);
        EXPECT_EQ(critical.has_value(), row.critical);
        if (critical) {
            EXPECT_EQ(critical->code, row.code);
            EXPECT_EQ(critical->extended_error, 0x13 + row.code);
        }
        EXPECT_EQ(loses_bytes(row.error_number), row.loses_bytes);
    }
}

// A report is ESC [ row ; column R, with the row first. Bytes that do not form one are passed
// over, so in the arrow key row the scan goes beyond ESC [ A and finds 5 and 9. Both numbers are
// required.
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
