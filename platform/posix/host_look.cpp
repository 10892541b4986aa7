/*
 * Holds the parts of a look at an entry that go beyond a plain stat: telling a dangling link from
 * a vanished entry, reading the DOS attribute by path, and converting the modification time.
 */
#include "platform/posix/host_look.hpp"

#include <sys/xattr.h>

#include <string>

namespace tidyrun::posix {

Status HostLooks::look_after_failed_stat(int directory_fd, const char* name, struct stat& status,
                                         bool& gone) {
    int error = errno;
    if (error != ENOENT && error != ELOOP) return failures_.from_errno(error);
    // A link that leads nowhere is an ordinary file; anything else has gone.
    gone = ::fstatat(directory_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
           !S_ISLNK(status.st_mode);
    return success;
}

ssize_t HostLooks::read_dosattrib_by_path(int directory_fd, const char* name,
                                          std::uint8_t (&value)[dosattrib_room]) {
    // getxattr takes no directory descriptor, so the path goes through /proc: descriptor 7 and
    // a.txt give /proc/self/fd/7/a.txt.
    std::string through_descriptor = "/proc/self/fd/" + std::to_string(directory_fd) + "/" + name;
    return ::getxattr(through_descriptor.c_str(), "user.DOSATTRIB", value, sizeof value);
}

// Keeps the last converted second, so that entries modified in the same second share one
// local-time conversion.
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

} // namespace tidyrun::posix
