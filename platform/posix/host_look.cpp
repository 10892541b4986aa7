#include "platform/posix/host_look.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>

#include "platform/posix/dos_translation.hpp"

namespace tidyrun::posix {

namespace {

constexpr std::size_t dosattrib_room = 256;

/// getxattrat(2): an extended attribute of a name relative to a directory descriptor,
/// links followed. -1 with ENOSYS where the host lacks it.
ssize_t read_xattr_at(int directory_fd, const char* name, const char* attribute, void* value,
                      std::size_t size) {
#if defined(__NR_getxattrat)
    constexpr long getxattrat_number = __NR_getxattrat;
#elif defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
    constexpr long getxattrat_number = 464; // the same on every architecture with it
#else
    constexpr long getxattrat_number = -1;
#endif
    if (getxattrat_number < 0) {
        errno = ENOSYS;
        return -1;
    }
    struct {
        std::uint64_t value;
        std::uint32_t size;
        std::uint32_t flags;
    } arguments{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
    return ::syscall(getxattrat_number, directory_fd, name, 0, attribute, &arguments,
                     sizeof arguments);
}

} // namespace

Status HostLooks::look(int directory_fd, const HostName& name, bool& xattrs_unavailable, Look& look,
                       bool& gone) {
    const char* host_name = name.c_str();
    ++looks_;
    gone = false;
    look = Look{};
    bool dangling = false;
    struct stat status;
    if (::fstatat(directory_fd, host_name, &status, 0) != 0) {
        int error = errno;
        if (error != ENOENT && error != ELOOP) return failures_.from_errno(error);
        // A link that leads nowhere is an ordinary file; anything else has gone.
        if (::fstatat(directory_fd, host_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(status.st_mode)) {
            gone = true;
            return success;
        }
        dangling = true;
    }
    look.attributes = attributes_from_stat(status, name.view());
    if (S_ISREG(status.st_mode) && status.st_size > 0)
        look.size = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), 0xFFFFFFFFu));
    stamp(status.st_mtim.tv_sec, look);
    if (dangling) return success;
    look.identity = FileIdentity{status.st_dev, status.st_ino};
    if (std::optional<std::uint8_t> bits =
            dosattrib_bits(directory_fd, host_name, xattrs_unavailable))
        look.attributes |= *bits;
    return success;
}

void HostLooks::stamp(std::time_t modified, Look& look) {
    if (modified != stamped_second_) {
        std::tm local{};
        ::localtime_r(&modified, &local);
        DosTimestamp stamp = dos_timestamp(local);
        stamped_second_ = modified;
        stamped_time_ = stamp.time;
        stamped_date_ = stamp.date;
    }
    look.time = stamped_time_;
    look.date = stamped_date_;
}

std::optional<std::uint8_t> HostLooks::dosattrib_bits(int directory_fd, const char* host_name,
                                                      bool& xattrs_unavailable) {
    if (xattrs_unavailable) return std::nullopt;
    std::uint8_t value[dosattrib_room];
    ssize_t length = -1;
    if (!getxattrat_missing_) {
        length = read_xattr_at(directory_fd, host_name, "user.DOSATTRIB", value, sizeof value);
        if (length < 0 && errno == ENOSYS) getxattrat_missing_ = true;
    }
    if (getxattrat_missing_) {
        // The name through the directory's own descriptor, so the entry is never opened.
        std::string through_descriptor =
            "/proc/self/fd/" + std::to_string(directory_fd) + "/" + host_name;
        length = ::getxattr(through_descriptor.c_str(), "user.DOSATTRIB", value, sizeof value);
    }
    if (length >= 0)
        return attributes_from_dosattrib(
            std::span<const std::uint8_t>(value, static_cast<std::size_t>(length)));
    if (errno == ENOTSUP) xattrs_unavailable = true;
    return std::nullopt;
}

} // namespace tidyrun::posix
