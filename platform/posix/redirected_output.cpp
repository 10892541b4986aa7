#include "platform/posix/redirected_output.hpp"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace tidyrun::posix {

namespace {
constexpr std::uint8_t write_protected = 0x00;
constexpr std::uint8_t not_ready = 0x02;
constexpr std::uint8_t general_failure = 0x0C;
// DOS's extended error for a critical error is its code plus 13h (19, write-protected).
constexpr std::uint16_t extended_error_base = 0x13;
constexpr std::uint8_t line_feed = 10;
} // namespace

std::optional<CriticalError> critical_error_for(int error_number, bool character_device) {
    std::uint8_t code;
    switch (error_number) {
    case EIO: code = general_failure; break;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        code = not_ready;
        break;
    case EROFS: code = write_protected; break;
    default: return std::nullopt;
    }
    return CriticalError{code, character_device,
                         static_cast<std::uint16_t>(extended_error_base + code)};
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

Outcome<std::size_t> RedirectedOutput::flush() {
    std::size_t sent = 0;
    while (sent < waiting_.size()) {
        ssize_t written = ::write(fd_, waiting_.data() + sent, waiting_.size() - sent);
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
        waiting_.clear();
        if (loses_bytes(error_number)) return sent;
        if (auto critical = critical_error_for(error_number, character_device_)) {
            extended_error_ = critical->extended_error;
            return Outcome<std::size_t>::critical(*critical);
        }
        return Outcome<std::size_t>::dos_error(dos_error::access_denied);
    }
    waiting_.clear();
    return sent;
}

Outcome<std::uint16_t> RedirectedOutput::write(std::span<const std::uint8_t> bytes) {
    std::size_t before = waiting_.size();
    waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
    if (std::find(bytes.begin(), bytes.end(), line_feed) == bytes.end())
        return static_cast<std::uint16_t>(bytes.size());
    Outcome<std::size_t> sent = flush();
    if (!sent.ok()) return sent;
    // These bytes came last in the line: what was lost is lost from their end.
    std::size_t of_these = sent.value() > before ? sent.value() - before : 0;
    return static_cast<std::uint16_t>(std::min(of_these, bytes.size()));
}

} // namespace tidyrun::posix
