/*
 * Writes gathered output to a descriptor with write(2) and sorts its failures. A device failure is
 * returned as a critical error; other final failures go to lose and leave a short count as a
 * success. Interrupted or blocked writes are tried again from the first byte not yet accepted.
 */
#include "platform/posix/output.hpp"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "platform/posix/stops.hpp"

namespace tidyrun::posix {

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
    : GatheredOutput(clock), fd_(fd), character_device_(character_device) {}

void RedirectedOutput::write_lines_on_second_stop() {
    // waiting_end() gives the end pointer's address, so the signal handler reads where the output
    // ends when the signal comes.
    posix::write_lines_on_second_stop(fd_, waiting(), waiting_end(), &sending_);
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
            // A non-blocking descriptor is full: wait without a time limit until it can take more,
            // instead of spinning.
            pollfd wait{fd_, POLLOUT, 0};
            poll(&wait, 1, -1);
            continue;
        }
        // Tested before the errno table, so these four never become critical errors.
        if (!loses_bytes(error_number))
            if (auto critical = critical_error_for(error_number, character_device_)) {
                extended_error_ = critical->extended_error;
                return Outcome<std::size_t>::critical(*critical);
            }
        // A full disk, a closed pipe, and whatever else is no device failure: DOS's output
        // would only lose the bytes.
        lose(static_cast<std::uint32_t>(error_number));
        // If 600 of 1000 bytes went out before ENOSPC, this gives 600.
        return sent;
    }
    return sent;
}

} // namespace tidyrun::posix
