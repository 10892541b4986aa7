/*
 * Gathers output in a buffer and writes it when it is full or when a line end finds an earlier
 * complete line that has waited long enough. Both paths of write end in flush, which hands the
 * buffer to send and then empties it. The room shared with direct writers, the time of the oldest
 * line and the sending flag must stay in step with the buffer.
 */
#include "platform/posix/redirected_output.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <poll.h>
#include <unistd.h>

#include "platform/posix/signals.hpp"

namespace tidyrun::posix {

namespace {
constexpr std::uint8_t line_feed = 10;
} // namespace

std::optional<CriticalError> critical_error_for(int error_number, bool character_device) {
    std::optional<HostFailure> failure = listed_host_failure(error_number, character_device);
    if (!failure || !failure->status.is_critical()) return std::nullopt;
    return failure->status.critical_error();
}

bool loses_bytes(int error_number) {
    switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EPIPE: return true;
    default: return false;
    }
}

RedirectedOutput::RedirectedOutput(int fd, bool character_device, Clock clock)
    : fd_(fd), character_device_(character_device), clock_(std::move(clock)) {}

void RedirectedOutput::write_lines_on_second_stop() {
    // The address of room_.next is passed, so the handler also sees bytes stored after the arming.
    posix::write_lines_on_second_stop(fd_, waiting_.get(), &room_.next, &sending_);
}

Outcome<std::size_t> RedirectedOutput::send(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t written = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (written >= 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        int error_number = errno;
        if (error_number == EINTR) continue;
        if (error_number == EAGAIN) {
            pollfd wait{fd_, POLLOUT, 0};
            poll(&wait, 1, -1);
            continue;
        }
        // Tested before the errno table: a full disk or closed pipe gives a short count, never an
        // error.
        if (loses_bytes(error_number)) return sent;
        if (auto critical = critical_error_for(error_number, character_device_)) {
            extended_error_ = critical->extended_error;
            return Outcome<std::size_t>::critical(*critical);
        }
        // Whatever else DOS's output would answer, the program never looks at it.
        return Outcome<std::size_t>::dos_error(dos_error::access_denied);
    }
    return sent;
}

Outcome<std::size_t> RedirectedOutput::flush() {
    // Until the bytes have gone and the buffer is empty again, a signal must not send them.
    sending_ = 1;
    Outcome<std::size_t> sent = send(std::span<const std::uint8_t>(waiting_.get(), waiting_size()));
    // Emptied even after a failure, so lost bytes are not tried again.
    room_.next = waiting_.get();
    sending_ = 0;
    oldest_line_.reset();
    return sent;
}

bool RedirectedOutput::write_due(std::span<const std::uint8_t> added) {
    // A full buffer goes out even without a line end; otherwise the loop in write would have no
    // room to go on.
    if (waiting_size() == buffer_bytes) return true;
    if (std::find(added.begin(), added.end(), line_feed) == added.end()) return false;
    return line_wait_over();
}

bool RedirectedOutput::line_wait_over() {
    std::chrono::milliseconds now = clock_();
    // The first line end after a flush only starts the wait: seen at 1000 ms, a line end at 1099
    // still waits and one at 1100 makes the buffer due.
    if (!oldest_line_) {
        oldest_line_ = now;
        return false;
    }
    return now - *oldest_line_ >= longest_line_wait;
}

Outcome<std::uint16_t> RedirectedOutput::write(std::span<const std::uint8_t> bytes) {
    // room_.end lies one byte before the buffer's end, so the byte that fills the buffer takes the
    // loop below and is flushed there.
    if (bytes.size() == 1 && room_.next != room_.end) {
        // The report's usual write, one byte with room after it: stored, and at a line end
        // the wait looked at.
        std::size_t before = waiting_size();
        *room_.next++ = bytes[0];
        if (bytes[0] != line_feed || !line_wait_over()) return std::uint16_t{1};
        Outcome<std::size_t> sent = flush();
        if (!sent.ok()) return sent;
        return static_cast<std::uint16_t>(sent.value() > before ? 1 : 0);
    }
    std::size_t taken = 0;
    while (!bytes.empty()) {
        std::size_t before = waiting_size();
        // With 65,530 bytes waiting, a write of 10 is split: 6 fill the buffer and are flushed,
        // then 4 wait.
        std::span<const std::uint8_t> added =
            bytes.first(std::min(bytes.size(), buffer_bytes - before));
        bytes = bytes.subspan(added.size());
        room_.next = std::copy(added.begin(), added.end(), room_.next);
        if (!write_due(added)) {
            taken += added.size();
            continue;
        }
        Outcome<std::size_t> sent = flush();
        if (!sent.ok()) return sent;
        // These bytes came last in the buffer: what was lost is lost from their end.
        std::size_t of_these = sent.value() > before ? sent.value() - before : 0;
        // If that flush sends only 65,533 of 65,536 bytes, 3 of the 6 count, and with the 4 that
        // wait the result is 7.
        taken += std::min(of_these, added.size());
    }
    return static_cast<std::uint16_t>(taken);
}

} // namespace tidyrun::posix
