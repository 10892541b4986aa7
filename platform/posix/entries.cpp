// PosixCalls' entries: what a look does beyond its first fstatat, and the dry run's check.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "platform/posix/files.hpp"

namespace tidyrun::posix {

Answer<bool> PosixCalls::look_after_failed_stat(int directory_fd, const char* name,
                                                struct stat& status) {
    int error = errno;
    if (error != ENOENT && error != ELOOP) return failed(error);
    // A link that leads nowhere is an ordinary file; anything else has gone.
    return ::fstatat(directory_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
           !S_ISLNK(status.st_mode);
}

ssize_t PosixCalls::read_dosattrib_by_path(int directory_fd, const char* name,
                                           std::uint8_t (&value)[dosattrib_room]) {
    std::string through_descriptor = "/proc/self/fd/" + std::to_string(directory_fd) + "/" + name;
    return ::getxattr(through_descriptor.c_str(), "user.DOSATTRIB", value, sizeof value);
}

void PosixCalls::stamp(std::time_t modified, Look& look) {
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

Checked PosixCalls::check_removal(Place& place, const Name&, const Look&, Held&) {
    if (::faccessat(place.fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return failed(errno);
    return hosted::done;
}

} // namespace tidyrun::posix
