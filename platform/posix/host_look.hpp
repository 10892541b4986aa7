// One look at a directory entry, without opening it: its DOS attributes, size, time and
// identity from one fstatat through its directory's descriptor (a link followed) and, where
// the file system keeps user attributes, the user.DOSATTRIB bits from one getxattrat.
// This look is the only one an entry gets: the search's attributes, the open-file check's
// identity and the deletion's read-only refusal all come from it.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

#include "platform/hosted/find_records.hpp"
#include "platform/machine.hpp"
#include "platform/posix/direct_calls.hpp"
#include "platform/posix/dos_translation.hpp"
#include "platform/posix/host_failures.hpp"
#include "platform/posix/kept_text.hpp"

namespace tidyrun::posix {

/// Room for any name readdir gives, and its zero.
using HostName = KeptText<sizeof(dirent::d_name)>;

/// What makes two names one file: the device and the inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct Look : hosted::FindFields {
    std::optional<FileIdentity> identity; ///< what the name leads to; none when dangling
};

class HostLooks {
  public:
    explicit HostLooks(HostFailures& failures) : failures_(failures) {}

    /// Looks at the entry host_name of the directory open on directory_fd. gone: there is
    /// no such entry (a dangling link is an ordinary file, not gone). xattrs_unavailable is
    /// the directory's own flag: set once its file system refuses user attributes, after
    /// which none is asked for there. A host failure other than a missing name: its outcome.
    /// Inline, as the rest of the way down from the machine's search is: a frame still open
    /// across a system call costs a mispredicted return when the call comes back, and this
    /// look makes two of an entry's three.
    [[gnu::always_inline]] Status look(int directory_fd, const HostName& host_name,
                                       bool& xattrs_unavailable, Look& look, bool& gone) {
        const char* name = host_name.c_str();
        ++looks_;
        gone = false;
        look = Look{};
        struct stat status;
        if (direct::fstatat(directory_fd, name, &status, 0) != 0) {
            TRY(look_after_failed_stat(directory_fd, name, status, gone));
            if (gone) return success;
            // A link that leads nowhere: an ordinary file, with no identity and no bits.
            describe(status, host_name, look);
            return success;
        }
        describe(status, host_name, look);
        look.identity = FileIdentity{status.st_dev, status.st_ino};
        if (std::optional<std::uint8_t> bits =
                dosattrib_bits(directory_fd, name, xattrs_unavailable))
            look.attributes |= *bits;
        return success;
    }

    std::uint64_t looks() const { return looks_; }

  private:
    static constexpr std::size_t dosattrib_room = 256;

    /// After an fstatat that failed: a missing name or a loop is gone unless it is a
    /// dangling link, whose own stat goes into status; any other failure is its outcome.
    Status look_after_failed_stat(int directory_fd, const char* name, struct stat& status,
                                  bool& gone);
    /// The attributes, size and time a stat gives.
    void describe(const struct stat& status, const HostName& host_name, Look& look) {
        look.attributes = attributes_from_stat(status, host_name.view());
        if (S_ISREG(status.st_mode) && status.st_size > 0)
            look.size = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), 0xFFFFFFFFu));
        stamp(status.st_mtim.tv_sec, look);
    }
    [[gnu::always_inline]] std::optional<std::uint8_t>
    dosattrib_bits(int directory_fd, const char* name, bool& xattrs_unavailable) {
        if (xattrs_unavailable) return std::nullopt;
        std::uint8_t value[dosattrib_room];
        ssize_t length = -1;
        if (!getxattrat_missing_) {
            length = direct::getxattrat(directory_fd, name, "user.DOSATTRIB", value, sizeof value);
            if (length < 0 && errno == ENOSYS) getxattrat_missing_ = true;
        }
        if (getxattrat_missing_) length = read_dosattrib_by_path(directory_fd, name, value);
        if (length >= 0)
            return attributes_from_dosattrib(
                std::span<const std::uint8_t>(value, static_cast<std::size_t>(length)));
        if (errno == ENOTSUP) xattrs_unavailable = true;
        return std::nullopt;
    }
    /// Where getxattrat is missing: user.DOSATTRIB through the directory's own descriptor
    /// in /proc, so the entry is never opened.
    [[gnu::cold]] static ssize_t read_dosattrib_by_path(int directory_fd, const char* name,
                                                        std::uint8_t (&value)[dosattrib_room]);
    void stamp(std::time_t modified, Look& look);

    HostFailures& failures_;
    std::uint64_t looks_ = 0;
    /// Whether the host lacks getxattrat (before Linux 6.13): then through /proc/self/fd.
    bool getxattrat_missing_ = false;
    /// Files made together share their second: the last one's DOS time is kept.
    std::time_t stamped_second_ = -1;
    std::uint16_t stamped_time_ = 0;
    std::uint16_t stamped_date_ = 0;
};

} // namespace tidyrun::posix
