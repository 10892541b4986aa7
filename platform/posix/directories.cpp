// PosixCalls' directories: kept by O_PATH descriptors, read with readdir through a
// descriptor of their own, and others' changes learnt from inotify or, without it, the change time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/posix/files.hpp"

namespace tidyrun::posix {

namespace {

/// How a directory is kept open: by a descriptor that asks no read permission, so that
/// a folder the user may search and write but not read serves exact names as for rm. Its
/// reading takes a descriptor of its own.
constexpr int kept_open = O_PATH | O_DIRECTORY;

constexpr std::uint32_t watched_events =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
/// Without a watch, a miss looks at the change time only after at least this many
/// lookups (or as many as the view has names) since the last reading.
constexpr std::uint64_t fewest_lookups_between_readings = 64;

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string through_proc(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool names_no_directory(int error) {
    return error == ENOENT || error == ENOTDIR;
}

Answer<PosixCalls::Opened> opened(Descriptor fd) {
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) return failed(errno);
    return PosixCalls::Opened{{std::move(fd), false}, FileIdentity{status.st_dev, status.st_ino}};
}

} // namespace

Answer<std::vector<std::string>> PosixCalls::working_components(char) {
    std::string host_path(256, '\0');
    while (::getcwd(host_path.data(), host_path.size()) == nullptr) {
        if (errno != ERANGE) return failed(errno);
        host_path.resize(host_path.size() * 2);
    }
    host_path.resize(std::strlen(host_path.c_str()));
    std::vector<std::string> components;
    for (std::size_t start = 0; start < host_path.size();) {
        std::size_t end = host_path.find('/', start);
        if (end == std::string::npos) end = host_path.size();
        if (end > start) components.push_back(host_path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

Answer<PosixCalls::Opened> PosixCalls::open_root(char) {
    Descriptor fd(::open("/", kept_open | O_CLOEXEC));
    if (!fd.is_open()) return failed(errno);
    return opened(std::move(fd));
}

Answer<PosixCalls::Opened> PosixCalls::open_working(char) {
    Descriptor fd(::open(".", kept_open | O_CLOEXEC));
    if (!fd.is_open()) return failed(errno);
    return opened(std::move(fd));
}

Answer<hosted::DirectoryAt<FileIdentity>> PosixCalls::directory_at(Place& parent,
                                                                   std::string_view host_name) {
    struct stat status;
    if (::fstatat(parent.fd.get(), std::string(host_name).c_str(), &status, 0) != 0) {
        if (names_no_directory(errno)) return hosted::DirectoryAt<FileIdentity>{};
        return failed(errno);
    }
    if (!S_ISDIR(status.st_mode)) return hosted::DirectoryAt<FileIdentity>{};
    return hosted::DirectoryAt<FileIdentity>{true, FileIdentity{status.st_dev, status.st_ino}};
}

Answer<PosixCalls::Opened> PosixCalls::open_directory(Place& parent, std::string_view host_name) {
    Descriptor fd(::openat(parent.fd.get(), std::string(host_name).c_str(), kept_open | O_CLOEXEC));
    if (!fd.is_open()) {
        if (names_no_directory(errno)) return hosted::dos_failure(dos_error::path_not_found);
        return failed(errno);
    }
    return opened(std::move(fd));
}

Answer<bool> PosixCalls::reopen(Place& place, const Place& parent, std::string_view host_name,
                                std::optional<FileIdentity> identity) {
    Descriptor fd(::openat(parent.fd.get(), std::string(host_name).c_str(), kept_open | O_CLOEXEC));
    if (!fd.is_open()) {
        if (names_no_directory(errno)) return false;
        return failed(errno);
    }
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) return failed(errno);
    if (FileIdentity{status.st_dev, status.st_ino} != identity) return false;
    place.fd = std::move(fd);
    return true;
}

void PosixCalls::watch(const Place& place, Changes& changes, std::uint32_t token) {
    if (changes.watch >= 0) return;
    if (!events_.is_open()) {
        // Made at the first watch, not at construction: the machine gives its closed
        // standard handles /dev/null first, and this descriptor must not take one of them.
        if (!watch_changes_ || events_tried_) return;
        events_tried_ = true;
        events_ = Descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!events_.is_open()) return;
    }
    int watch =
        ::inotify_add_watch(events_.get(), through_proc(place.fd.get()).c_str(), watched_events);
    if (watch < 0) return; // out of watches or no /proc: the change-time rule serves
    changes.watch = watch;
    by_watch_[watch] = {token, &changes};
}

void PosixCalls::watch_before_deleting(const Place& place, Changes& changes, std::uint32_t token) {
    changes.watch_due = false;
    watch(place, changes, token);
    if (changes.watch < 0) return; // the change-time rule serves
    // Watched first, then the change time: what came before the watch moved it.
    struct stat status;
    changes.read_again = ::fstat(place.fd.get(), &status) != 0 || changes.listed_in_tick ||
                         !same_time(status.st_ctim, changes.listed_change);
}

void PosixCalls::forget_changes(Changes& changes) {
    changes.watch_due = false;
    changes.read_again = false;
    if (changes.watch < 0) return;
    ::inotify_rm_watch(events_.get(), changes.watch);
    by_watch_.erase(changes.watch);
    changes.watch = -1;
}

void PosixCalls::stop_watching() {
    for (auto& [watch, directory] : by_watch_) {
        ::inotify_rm_watch(events_.get(), watch);
        directory.changes->watch = -1;
    }
    by_watch_.clear();
}

Checked PosixCalls::list(Place& place, Changes& changes, std::uint32_t, std::string& names,
                         std::string&, bool& removed) {
    int fd = place.fd.get();
    // Read unwatched, and watched only at a later need that finds its change time moved:
    // a directory needed once, or only where nothing changed it, makes no watch.
    bool watch_later = changes.watch < 0 && watch_changes_ && (!events_tried_ || events_.is_open());
    // The clock before the change time: a change after this reading bears a time not
    // older than this tick's.
    timespec tick{};
    if (watch_later) ::clock_gettime(CLOCK_REALTIME_COARSE, &tick);
    struct stat status;
    if (::fstat(fd, &status) != 0) return failed(errno);
    // A descriptor of its own for the reading, so that the kept one never moves.
    Descriptor reading(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!reading.is_open()) return failed(errno);
    DIR* stream = ::fdopendir(reading.get());
    if (stream == nullptr) return failed(errno);
    reading.release(); // the stream owns it now
    // The names end to end in one buffer, each ended by a zero byte, which the view takes.
    std::uint64_t count = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.append(name).push_back('\0');
        ++count;
    }
    int error = errno;
    ::closedir(stream);
    if (error != 0) return failed(error);
    changes.listed_change = status.st_ctim;
    changes.watch_due = watch_later;
    changes.read_again = false;
    changes.listed_in_tick =
        watch_later &&
        (status.st_ctim.tv_sec > tick.tv_sec ||
         (status.st_ctim.tv_sec == tick.tv_sec && status.st_ctim.tv_nsec >= tick.tv_nsec));
    changes.lookups_since_listing = 0;
    changes.names_at_listing = count;
    removed = status.st_nlink == 0;
    return hosted::done;
}

void PosixCalls::read_events(hosted::Learnt& learnt) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t length = ::read(events_.get(), buffer, sizeof buffer);
        if (length <= 0) break; // EAGAIN: nothing more queued
        for (char* at = buffer; at < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                learnt.all_stale = true;
                continue;
            }
            auto watched = by_watch_.find(event->wd);
            if (watched == by_watch_.end()) continue;
            Watched directory = watched->second;
            if (event->mask & IN_IGNORED) {
                by_watch_.erase(watched);
                directory.changes->watch = -1;
                learnt.stale.push_back(directory.token);
                continue;
            }
            if (event->mask & IN_DELETE_SELF) learnt.gone.push_back(directory.token);
            if (event->mask & IN_MOVE_SELF) learnt.paths_changed = true;
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0)
                learnt.arrivals_of(directory.token).names.append(event->name).push_back('\0');
        }
    }
}

Checked PosixCalls::learn(Place& place, Changes& changes, std::uint32_t token, std::string_view,
                          hosted::Learnt& learnt) {
    if (events_.is_open()) read_events(learnt);
    if (std::exchange(changes.read_again, false)) learnt.stale.push_back(token);
    if (changes.watch_due) {
        // Needed again, and read unwatched: nothing came while its change time stands (and
        // could not have moved unseen, within the clock tick of the reading). Once it moved,
        // by our deletions or others' changes, it is watched, and then read once more.
        struct stat status;
        if (::fstat(place.fd.get(), &status) != 0) return failed(errno);
        if (!changes.listed_in_tick && same_time(status.st_ctim, changes.listed_change))
            return hosted::done;
        changes.watch_due = false;
        watch(place, changes, token);
        if (changes.watch >= 0) {
            learnt.stale.push_back(token);
            return hosted::done;
        }
    }
    if (changes.watch >= 0) return hosted::done;
    // No watch: the change time, bounded, so that a run of misses cannot read it each time.
    std::uint64_t due =
        std::max<std::uint64_t>(fewest_lookups_between_readings, changes.names_at_listing);
    if (changes.lookups_since_listing < due) return hosted::done;
    changes.lookups_since_listing = 0;
    struct stat status;
    if (::fstat(place.fd.get(), &status) != 0) return failed(errno);
    if (!same_time(status.st_ctim, changes.listed_change)) learnt.stale.push_back(token);
    return hosted::done;
}

} // namespace tidyrun::posix
