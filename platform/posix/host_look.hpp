// One look at a directory entry, without opening it: its DOS attributes, size, time and
// identity from one fstatat through its directory's descriptor (a link followed) and, where
// the file system keeps user attributes, the user.DOSATTRIB bits from one getxattrat.
// This look is the only one an entry gets: the search's attributes, the open-file check's
// identity and the deletion's read-only refusal all come from it.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/hosted/find_records.hpp"
#include "platform/machine.hpp"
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
    Status look(int directory_fd, const HostName& host_name, bool& xattrs_unavailable, Look& look,
                bool& gone);

    std::uint64_t looks() const { return looks_; }

  private:
    std::optional<std::uint8_t> dosattrib_bits(int directory_fd, const char* host_name,
                                               bool& xattrs_unavailable);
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
