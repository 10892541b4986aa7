#include "platform/posix/handles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/descriptor.hpp"
#include "platform/posix/errors.hpp"

namespace tidyrun::posix {

namespace {

/// Handles below this are DOS's standard ones (stdin, stdout, stderr, stdaux, stdprn).
constexpr int first_file_handle = 5;

} // namespace

HostHandles::~HostHandles() {
    for (const auto& [handle, open] : open_) ::close(open.fd);
}

hosted::Answer<std::uint16_t> HostHandles::open(int directory_fd, const char* host_name) {
    // Non-blocking, so that a FIFO without a writer cannot hold the open up.
    Descriptor fd(::openat(directory_fd, host_name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.is_open()) return failure_from_errno(errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) return failure_from_errno(errno);
    if (S_ISDIR(status.st_mode)) return hosted::dos_failure(dos_error::access_denied);
    // Files and devices are read as DOS reads them, waiting for data; FIFOs and sockets
    // stay non-blocking.
    if (S_ISREG(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    if (fd.get() < first_file_handle) {
        Descriptor moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, first_file_handle));
        if (!moved.is_open()) return failure_from_errno(errno);
        fd = std::move(moved);
    }
    if (fd.get() > 0xFFFF) return hosted::dos_failure(dos_error::too_many_open_files);
    auto handle = static_cast<std::uint16_t>(fd.get());
    OpenHandle& opened = open_[handle];
    opened.fd = fd.release();
    opened.character_device = !S_ISREG(status.st_mode);
    opened.identity = FileIdentity{status.st_dev, status.st_ino};
    return handle;
}

namespace {

ssize_t read_retrying(int fd, std::uint8_t* into, std::size_t size) {
    for (;;) {
        ssize_t count = ::read(fd, into, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}

} // namespace

hosted::Answer<std::uint16_t> HostHandles::read(std::uint16_t handle,
                                                std::span<std::uint8_t> buffer) {
    int error = 0;
    return read_through(
        handle, buffer,
        [&](OpenHandle& open, std::span<std::uint8_t> into) {
            ssize_t count = read_retrying(open.fd, into.data(), into.size());
            if (count < 0) error = errno;
            return static_cast<long>(count);
        },
        [&](const OpenHandle& open) { return failure_from_errno(error, open.character_device); });
}

hosted::Checked HostHandles::close(std::uint16_t handle) {
    std::optional<OpenHandle> closing = give_up(handle);
    if (!closing) return hosted::dos_failure(dos_error::invalid_handle);
    // Linux gives the descriptor up even when close reports a failure.
    if (::close(closing->fd) != 0 && errno != EINTR)
        return failure_from_errno(errno, closing->character_device);
    return hosted::done;
}

} // namespace tidyrun::posix
