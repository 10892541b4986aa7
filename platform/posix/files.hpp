// The POSIX host under the hosted file layer: its calls (HostCalls) on the host file system
// as drive C:, rooted at '/'. A directory is an O_PATH descriptor (no read permission asked:
// a folder that may be searched and written but not read serves exact names), reopened
// by its name in its parent (its identity checked) after it was closed to make room. An
// entry's look is one fstatat through its directory's descriptor (a link followed) and,
// where the file system keeps user attributes, one getxattrat of user.DOSATTRIB; its
// removal one unlinkat through that descriptor. Others' creations are learnt from an
// inotify watch (creations and arrivals only, so our own unlinks queue nothing), and a full
// read after the queue overflowed. A directory is read unwatched; a later need in it (a miss
// or a search) compares its change time with the reading's, and only once that moved (or
// could have moved unseen, within the clock tick of the reading) is it watched and read
// once more. A directory needed once, or only while nothing changed it, makes no watch, and
// the watches there are go before the exit, so that it waits for no watch's teardown.
// Where inotify gives no watch, a miss compares the directory's change time with the one of
// its last reading, at most once per as many lookups as the view has names (at least 64), so
// that any mix of hits and misses stays O(N); there a name another process made may be
// missed.
// Nothing here opens a file while searching, and nothing here prints, decides or ends the
// program.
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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/hosted/answer.hpp"
#include "platform/hosted/file_layer.hpp"
#include "platform/hosted/find_records.hpp"
#include "platform/hosted/host_calls.hpp"
#include "platform/hosted/kept_text.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/posix/descriptor.hpp"
#include "platform/posix/direct_calls.hpp"
#include "platform/posix/dos_translation.hpp"
#include "platform/posix/errors.hpp"
#include "platform/posix/handles.hpp"

namespace tidyrun::posix {

using hosted::Answer;
using hosted::Checked;

/// The failure of a host call that set errno, through the one errno table.
[[gnu::cold]] inline HostFailure failed(int error, bool character_device = false) {
    return failure_from_errno(error, character_device);
}

class PosixCalls {
  public:
    using Identity = FileIdentity;
    static constexpr std::size_t name_room = sizeof(dirent::d_name);
    static constexpr bool closes_places = true;
    static constexpr bool spelling_first = true;
    /// A name that begins with a dot is hidden, as Linux tools hide it.
    static constexpr bool dot_files_hidden = true;
    static constexpr char separator = '/';
    using Name = hosted::KeptText<name_room>;

    struct Place {
        Descriptor fd;
        bool xattrs_unavailable = false; ///< its file system refused user attributes
    };
    struct Look : hosted::FindFields {
        std::optional<FileIdentity> identity; ///< what the name leads to; none when dangling
    };
    struct Held {};
    struct Changes {
        int watch = -1;              ///< its inotify watch, -1 for none
        bool watch_due = false;      ///< read unwatched: watched once its change time moves
        bool read_again = false;     ///< watched late, after others changed it: read at need
        bool listed_in_tick = false; ///< its change time at the reading was that clock tick's
        timespec listed_change{};
        std::uint64_t lookups_since_listing = 0;
        std::uint64_t names_at_listing = 0; ///< a reading costs this much: the lookups it waits for
    };
    using Handles = HostHandles;
    using Opened = hosted::OpenedDirectory<Place, Identity>;

    /// watch_changes false: the change-time rule alone, as without inotify.
    explicit PosixCalls(bool watch_changes = true) : watch_changes_(watch_changes) {}
    PosixCalls(const PosixCalls&) = delete;
    PosixCalls& operator=(const PosixCalls&) = delete;

    // Drives: C: alone, the whole file system.
    Answer<char> current_drive() { return 'C'; }
    bool drive_exists(char drive) { return drive == 'C'; }
    Answer<std::vector<std::string>> working_components(char drive);
    /// A path is read as its bytes.
    void read_path(std::string_view given, hosted::PathReadings& readings) {
        readings.first = given;
    }
    /// Linux's: ASCII case, and "*" and "?" read as the shell reads them.
    const hosted::NameRules& name_rules() const { return rules_; }
    bool is_device_name(std::string_view) const { return false; }
    std::string shown_root(char) const { return "/"; }

    // Directories.
    Answer<Opened> open_root(char drive);
    /// The working directory itself, by ".": no directory above it opened.
    Answer<Opened> open_working(char drive);
    Answer<hosted::DirectoryAt<Identity>> directory_at(Place& parent, std::string_view host_name);
    Answer<Opened> open_directory(Place& parent, std::string_view host_name);
    bool is_open(const Place& place) const { return place.fd.is_open(); }
    void close(Place& place) { place.fd.reset(); }
    Answer<bool> reopen(Place& place, const Place& parent, std::string_view host_name,
                        std::optional<Identity> identity);
    Checked list(Place& place, Changes& changes, std::uint32_t token, std::string& names,
                 std::string& short_names, bool& removed);
    Checked learn(Place& place, Changes& changes, std::uint32_t token, std::string_view spelt,
                  hosted::Learnt& learnt);
    void note_lookup(Changes& changes) { ++changes.lookups_since_listing; }
    void forget_changes(Changes& changes);
    /// Every watch taken away, as early before the exit as the caller can: a watch the
    /// exit closes makes the process wait for its teardown.
    void stop_watching();
    void own_change(Changes&) {}
    /// Before our first deletion in a big directory read unwatched: watched now, while its
    /// change time still tells whether others changed it since the reading, so that the
    /// next need does not read it again for our own deletions.
    void before_own_change(const Place& place, Changes& changes, std::uint32_t token) {
        if (changes.watch_due && changes.names_at_listing >= fewest_names_watched_at_deleting)
            watch_before_deleting(place, changes, token);
    }

    // Entries.
    /// Looks at the entry host_name of the directory; true: there is no such entry (a
    /// dangling link is an ordinary file, not gone). Inline, as the rest of the way down
    /// from the machine's search is: this look makes two of an entry's three system calls.
    [[gnu::always_inline]] Answer<bool> look(Place& place, const Name& host_name, Look& look) {
        const char* name = host_name.c_str();
        int directory_fd = place.fd.get();
        look = Look{};
        struct stat status;
        if (direct::fstatat(directory_fd, name, &status, 0) != 0) {
            bool gone = TRY(look_after_failed_stat(directory_fd, name, status));
            if (gone) return true;
            // A link that leads nowhere: an ordinary file, with no identity and no bits.
            describe(status, host_name, look);
            return false;
        }
        describe(status, host_name, look);
        look.identity = FileIdentity{status.st_dev, status.st_ino};
        if (std::optional<std::uint8_t> bits =
                dosattrib_bits(directory_fd, name, place.xattrs_unavailable))
            look.attributes |= *bits;
        return false;
    }
    /// One unlinkat through the directory's descriptor.
    [[gnu::always_inline]] Checked remove(Place& place, const Name& host_name, const Look&, Held&) {
        if (direct::unlinkat(place.fd.get(), host_name.c_str(), 0) != 0) return failed(errno);
        return hosted::done;
    }
    /// What unlinkat asks of the directory: write and search permission, not a read-only
    /// mount; root passes the permission bits as it would there.
    Checked check_removal(Place& place, const Name&, const Look&, Held&);
    std::optional<Identity> identity_of(Place&, const Name&, const Look& look, Held&) {
        return look.identity;
    }
    void release(Held&) {}

    /// Never blocks on a FIFO. A directory: 5.
    Answer<std::uint16_t> open_file(Place& place, const Name& host_name, const Look&) {
        return handles_.open(place.fd.get(), host_name.c_str());
    }
    Handles& handles() { return handles_; }

  private:
    static constexpr std::size_t dosattrib_room = 256;

    /// After an fstatat that failed: a missing name or a loop is gone unless it is a
    /// dangling link, whose own stat goes into status; any other failure is its outcome.
    Answer<bool> look_after_failed_stat(int directory_fd, const char* name, struct stat& status);
    /// The attributes, size and time a stat gives.
    void describe(const struct stat& status, const Name& host_name, Look& look) {
        look.attributes = attributes_from_stat(status, host_name.view());
        look.kind = S_ISFIFO(status.st_mode)                             ? hosted::EntryKind::fifo
                    : S_ISSOCK(status.st_mode)                           ? hosted::EntryKind::socket
                    : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? hosted::EntryKind::device
                                                                         : hosted::EntryKind::plain;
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
    /// The inotify watch of a directory about to be read, where the host gives one.
    void watch(const Place& place, Changes& changes, std::uint32_t token);
    void watch_before_deleting(const Place& place, Changes& changes, std::uint32_t token);
    /// A reading of this many names costs more than a watch's teardown at the exit.
    static constexpr std::uint64_t fewest_names_watched_at_deleting = 1024;
    /// The events queued since the last call, as what was learnt.
    void read_events(hosted::Learnt& learnt);

    bool watch_changes_;
    const hosted::NameRules rules_{};
    HostHandles handles_;
    /// Whether the host lacks getxattrat (before Linux 6.13): then through /proc/self/fd.
    bool getxattrat_missing_ = false;
    /// Files made together share their second: the last one's DOS time is kept.
    std::time_t stamped_second_ = -1;
    std::uint16_t stamped_time_ = 0;
    std::uint16_t stamped_date_ = 0;
    Descriptor events_;         ///< the inotify instance, where the host has one
    bool events_tried_ = false; ///< whether it was asked for
    struct Watched {
        std::uint32_t token;
        Changes* changes;
    };
    std::unordered_map<int, Watched> by_watch_;
};

/// The host file system as DOS drive C:, its DOS file services.
class HostFiles : public hosted::FileLayer<PosixCalls> {
  public:
    struct Options {
        std::size_t open_directories = 64;
        std::size_t view_bytes = std::size_t{32} << 20;
        bool watch_changes = true; ///< false: the change-time rule alone, as without inotify
    };
    HostFiles() : HostFiles(Options{}) {}
    explicit HostFiles(Options options)
        : FileLayer({options.open_directories, options.view_bytes}, options.watch_changes) {}
};

} // namespace tidyrun::posix
