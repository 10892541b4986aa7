/*
 * Finds host directories from the root down, one record per device and inode, and translates
 * between their host names and DOS names. Entering a directory gives its record a descriptor, and
 * listing it gives it a view of names; the two are limited separately, each with its own least
 * recently used order, and a closed descriptor or dropped view is made again on demand. Lookups
 * answer from the view, and a miss first learns what changed, through inotify or the change time,
 * before it counts. Root comes first, since other records are reached through their parents.
 */
#include "platform/posix/host_directories.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/hosted/dos_paths.hpp"
#include "platform/hosted/exact_names.hpp"

namespace tidyrun::posix {

namespace {

// Removals of single entries are not asked for, so a view can still hold a name that others have
// deleted. IN_ONLYDIR is no event: it makes adding the watch fail on anything but a directory.
constexpr std::uint32_t watched_events =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
/// Without a watch, a miss looks at the change time only after at least this many
/// lookups (or as many as the view has names) since the last reading.
constexpr std::uint64_t fewest_lookups_between_readings = 64;

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// inotify takes a path, not a descriptor. This path leads to the directory that is open, even if
// its name has since passed to another.
std::string through_proc(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

HostDirectories::HostDirectories(HostFailures& failures, Limits limits)
    : failures_(failures), limits_(limits) {
    // Opening a child needs its parent's descriptor at the same time, so a limit below two could
    // not be kept.
    if (limits_.open_directories < 2) limits_.open_directories = 2;
}

HostDirectories::~HostDirectories() = default;

// Callers make room first, since this counts one more open descriptor without checking the limit.
// The record's address goes into by_identity_, both orders and the parent links of children, so
// directories_ must never move its elements.
Directory& HostDirectories::make(Descriptor fd, const FileIdentity& identity, Directory* parent,
                                 const std::string& host_name) {
    Directory& made = directories_.emplace_back();
    made.fd = std::move(fd);
    made.identity = identity;
    made.parent = parent;
    made.host_name = host_name;
    by_identity_[{identity.device, identity.inode}] = &made;
    ++counters_.open_now;
    touch(made);
    return made;
}

// Moves the directory to the front of both orders. An open one not yet in open_order_ joins it
// here, while view_order_ is joined only in list. splice moves the node itself, so the stored
// places stay valid.
void HostDirectories::touch(Directory& directory) {
    if (is_latest(directory)) return;
    if (directory.fd.is_open()) {
        if (directory.in_open_order) {
            open_order_.splice(open_order_.begin(), open_order_, directory.open_place);
        } else {
            open_order_.push_front(&directory);
            directory.open_place = open_order_.begin();
            directory.in_open_order = true;
        }
    }
    if (directory.in_view_order)
        view_order_.splice(view_order_.begin(), view_order_, directory.view_place);
}

// Closes at most one descriptor; the record, its view and its watch stay, as inotify watches the
// inode. The limit can be exceeded: at a limit of 2 with the pinned root and the kept parent open,
// nothing can be closed and a third descriptor is opened anyway.
void HostDirectories::make_room_for_descriptor(const Directory* keep) {
    if (counters_.open_now < limits_.open_directories) return;
    // From the least recently used end; what may not be closed is passed over.
    for (auto at = open_order_.end(); at != open_order_.begin();) {
        --at;
        Directory& candidate = **at;
        if (candidate.pinned || candidate.searches > 0 || &candidate == keep) continue;
        candidate.fd.reset();
        open_order_.erase(at);
        candidate.in_open_order = false;
        --counters_.open_now;
        return;
    }
}

Status HostDirectories::root(Directory*& directory) {
    if (root_ == nullptr) {
        make_room_for_descriptor(nullptr);
        Descriptor fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.is_open()) return failures_.from_errno(errno);
        struct stat status;
        if (::fstat(fd.get(), &status) != 0) return failures_.from_errno(errno);
        // root_ is set only after success, so a failed call is tried afresh next time. Pinning
        // keeps the start of every walk open.
        root_ = &make(std::move(fd), {status.st_dev, status.st_ino}, nullptr, "");
        root_->pinned = true;
    }
    directory = root_;
    return success;
}

// Reopens a closed directory by its recorded name under its parent, whose descriptor may have to
// be reopened first in the same way, up to the root at worst. The result counts only if device and
// inode are still the ones recorded.
Outcome<int> HostDirectories::descriptor_slowly(Directory& directory) {
    if (directory.fd.is_open()) {
        touch(directory);
        return directory.fd.get();
    }
    int parent_fd = AT_FDCWD;
    const char* name = "/";
    if (directory.parent != nullptr) {
        parent_fd = TRY(descriptor(*directory.parent));
        name = directory.host_name.c_str();
    }
    // The parent is exempt because parent_fd is used just below; closing it here would leave a
    // dead descriptor number.
    make_room_for_descriptor(directory.parent);
    Descriptor fd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.is_open()) {
        int error = errno;
        // Only a missing name or a non-directory proves the directory gone. Other errors, such as
        // too many open descriptors, may pass, so the record stays known.
        if (error != ENOENT && error != ENOTDIR) return failures_.from_errno(error);
        mark_gone(directory);
        return failures_.dos(dos_error::path_not_found);
    }
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) return failures_.from_errno(errno);
    if (FileIdentity{status.st_dev, status.st_ino} != directory.identity) {
        // Another directory has taken the name: the one we knew is gone.
        mark_gone(directory);
        return failures_.dos(dos_error::path_not_found);
    }
    directory.fd = std::move(fd);
    ++counters_.open_now;
    touch(directory);
    return directory.fd.get();
}

// Looks before opening, so that a known directory costs no descriptor. fstatat follows symbolic
// links, so a link to a known directory yields the existing record, which keeps the parent and
// name it was first entered by.
Status HostDirectories::enter(Directory& parent, const std::string& host_name, Directory*& child) {
    int parent_fd = TRY(descriptor(parent));
    struct stat status;
    if (::fstatat(parent_fd, host_name.c_str(), &status, 0) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return failures_.dos(dos_error::path_not_found);
        return failures_.from_errno(errno);
    }
    if (!S_ISDIR(status.st_mode)) return failures_.dos(dos_error::path_not_found);
    auto known = by_identity_.find({status.st_dev, status.st_ino});
    if (known != by_identity_.end() && !known->second->gone) {
        child = known->second;
        touch(*child);
        return success;
    }

    make_room_for_descriptor(&parent);
    Descriptor fd(::openat(parent_fd, host_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.is_open()) {
        if (errno == ENOENT || errno == ENOTDIR) return failures_.dos(dos_error::path_not_found);
        return failures_.from_errno(errno);
    }
    // What was opened counts, should the name have changed hands since the look.
    if (::fstat(fd.get(), &status) != 0) return failures_.from_errno(errno);
    // Asked again with the identity of what was opened: a second record for the same directory
    // would split its view and watch. On a match the new descriptor closes on return.
    known = by_identity_.find({status.st_dev, status.st_ino});
    if (known != by_identity_.end() && !known->second->gone) {
        child = known->second;
        touch(*child);
        return success;
    }
    child = &make(std::move(fd), {status.st_dev, status.st_ino}, &parent, host_name);
    return success;
}

// In an unlisted parent the component is first tried as the host name itself, which spares reading
// the whole directory when the two agree. Only path_not_found leads on to the translation through
// the view.
Status HostDirectories::enter_by_component(Directory& parent, std::string_view component,
                                           Directory*& child) {
    if (!parent.listed) {
        std::uint16_t kept_extended_error = failures_.extended_error();
        Status entered = enter(parent, std::string(component), child);
        if (entered.ok() || entered.is_critical() ||
            entered.dos_error_code() != dos_error::path_not_found)
            return entered;
        // The first try was only a guess, so its miss must not remain as the extended error.
        failures_.restore(kept_extended_error);
    }
    std::string_view host_name;
    bool found = false;
    TRY(host_name_of(parent, component, host_name, found));
    if (!found) return failures_.dos(dos_error::path_not_found);
    return enter(parent, std::string(host_name), child);
}

// Works out the working directory once and keeps the outcome, failure included. Later calls repeat
// a failure together with its extended error, without asking the host again.
Status HostDirectories::working_slowly(Directory*& directory, const std::string*& dos_path) {
    if (!working_read_) {
        working_read_ = true;
        // Inside a lambda, TRY and return end only the walk, so its outcome still reaches
        // working_outcome_.
        working_outcome_ = [&]() -> Status {
            std::string host_path(256, '\0');
            while (::getcwd(host_path.data(), host_path.size()) == nullptr) {
                if (errno != ERANGE) return failures_.from_errno(errno);
                host_path.resize(host_path.size() * 2);
            }
            host_path.resize(std::strlen(host_path.c_str()));
            Directory* current = nullptr;
            TRY(root(current));
            std::string result;
            // For "/a/b" the pieces are "" (skipped), "a" and "b". The DOS path is their two DOS
            // names joined by one backslash, without a leading one; for "/" it stays empty.
            for (std::size_t start = 0; start < host_path.size();) {
                std::size_t end = host_path.find('/', start);
                if (end == std::string::npos) end = host_path.size();
                std::string host_name = host_path.substr(start, end - start);
                start = end + 1;
                if (host_name.empty()) continue;
                std::string_view dos_name;
                bool found = false;
                TRY(dos_name_of(*current, host_name, dos_name, found));
                if (!found) return failures_.dos(dos_error::path_not_found);
                if (!result.empty()) result.push_back('\\');
                result.append(dos_name);
                Directory* next = nullptr;
                TRY(enter(*current, host_name, next));
                current = next;
            }
            current->pinned = true;
            working_ = current;
            working_dos_path_ = std::move(result);
            return success;
        }();
        working_extended_error_ = failures_.extended_error();
    }
    if (!working_outcome_.ok()) {
        failures_.restore(working_extended_error_);
        return working_outcome_;
    }
    directory = working_;
    dos_path = &working_dos_path_;
    return success;
}

// Needs the directory's descriptor open. Failure is not reported: watch stays -1, which sends
// learn_changes to the change time instead. inotify itself is tried only once.
void HostDirectories::watch(Directory& directory) {
    if (directory.watch >= 0) return;
    if (!events_.is_open()) {
        // Made at the first watch, not at construction: the machine gives its closed
        // standard handles /dev/null first, and this descriptor must not take one of them.
        if (!limits_.watch_changes || events_tried_) return;
        events_tried_ = true;
        events_ = Descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!events_.is_open()) return;
    }
    int watch = ::inotify_add_watch(events_.get(), through_proc(directory.fd.get()).c_str(),
                                    watched_events);
    if (watch < 0) return; // out of watches or no /proc: the change-time rule serves
    directory.watch = watch;
    by_watch_[watch] = &directory;
}

Status HostDirectories::list(Directory& directory) {
    int fd = TRY(descriptor(directory));
    // Watched before it is read, so that nothing made meanwhile is missed.
    watch(directory);
    // The change time is taken before the names are read, so a change during the reading leaves a
    // later time on the host and is noticed at the next comparison.
    struct stat status;
    if (::fstat(fd, &status) != 0) return failures_.from_errno(errno);
    // A descriptor of its own for the reading, so that the kept one never moves.
    Descriptor reading(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!reading.is_open()) return failures_.from_errno(errno);
    DIR* stream = ::fdopendir(reading.get());
    if (stream == nullptr) return failures_.from_errno(errno);
    reading.release(); // the stream owns it now
    // The names end to end in one buffer, each ended by a zero byte, which the view takes.
    std::string text;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // is cleared before each call and saved before closedir can change it.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        text.append(name).push_back('\0');
    }
    int error = errno;
    ::closedir(stream);
    if (error != 0) return failures_.from_errno(error);
    // Named as if the run had deleted nothing, so that no alias moves to another file.
    if (!directory.deleted_names.empty())
        directory.view.update(std::move(text), directory.deleted_names.all());
    else
        directory.view.update(std::move(text));
    // Reached only on success, so a failed reading leaves a stale directory stale and the next
    // miss tries again.
    directory.listed = true;
    directory.stale = false;
    directory.listed_change = status.st_ctim;
    directory.lookups_since_listing = 0;
    directory.names_at_listing = directory.view.size();
    // No links left means the directory was deleted while its descriptor kept it alive.
    if (status.st_nlink == 0) mark_gone(directory);
    ++counters_.directory_reads;
    if (!directory.in_view_order) {
        view_order_.push_front(&directory);
        directory.view_place = view_order_.begin();
        directory.in_view_order = true;
    }
    account_view(directory);
    return success;
}

// Replaces the directory's old share of the byte total with its present footprint, then drops
// views from the least recently used end until the total fits. This view and those being searched
// are spared, so one large view may stay above the limit.
void HostDirectories::account_view(Directory& directory) {
    counters_.view_bytes_now -= directory.view_bytes;
    directory.view_bytes = directory.view.footprint();
    counters_.view_bytes_now += directory.view_bytes;
    touch(directory);
    for (auto at = view_order_.end();
         counters_.view_bytes_now > limits_.view_bytes && at != view_order_.begin();) {
        --at;
        Directory& candidate = **at;
        if (&candidate == &directory || candidate.searches > 0) continue;
        // drop_view erases the node at points to, so its successor is taken first; the next step
        // back from there reaches the node before the erased one.
        auto next = std::next(at);
        drop_view(candidate);
        at = next;
    }
}

void HostDirectories::drop_view(Directory& directory) {
    counters_.view_bytes_now -= directory.view_bytes;
    directory.view_bytes = 0;
    directory.view.forget_all();
    directory.listed = false;
    if (directory.in_view_order) {
        view_order_.erase(directory.view_place);
        directory.in_view_order = false;
    }
    // Read again when needed, watched again then.
    if (directory.watch >= 0) {
        ::inotify_rm_watch(events_.get(), directory.watch);
        // Removing a watch queues an IN_IGNORED event. With the entry erased here, apply_events
        // finds no directory for it and skips it.
        by_watch_.erase(directory.watch);
        directory.watch = -1;
    }
}

// The record itself stays, since children and callers may still point to it. The identity is freed
// only if it still maps to this record, because a new directory may have reused the inode.
void HostDirectories::mark_gone(Directory& directory) {
    if (directory.gone) return;
    directory.gone = true;
    paths_changed_ = true;
    auto known = by_identity_.find({directory.identity.device, directory.identity.inode});
    if (known != by_identity_.end() && known->second == &directory) by_identity_.erase(known);
}

// Drains the queue, gathering new names per directory so that each view is extended and accounted
// once, however many events it had. added_to_any is set for any directory, not just the one a
// caller asks about.
void HostDirectories::apply_events(bool& added_to_any) {
    alignas(inotify_event) char buffer[64 * 1024];
    std::vector<std::pair<Directory*, std::string>> arrivals;
    for (;;) {
        ssize_t length = ::read(events_.get(), buffer, sizeof buffer);
        if (length <= 0) break; // EAGAIN: nothing more queued
        for (char* at = buffer; at < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            // Events vary in length: event->len bytes of name and padding follow the header.
            // Stepping on here keeps every continue below correct.
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // An overflow means events were lost, with no word of whose, so every view must be
                // read again.
                for (Directory& directory : directories_) directory.stale = true;
                continue;
            }
            auto watched = by_watch_.find(event->wd);
            if (watched == by_watch_.end()) continue;
            Directory& directory = *watched->second;
            if (event->mask & IN_IGNORED) {
                by_watch_.erase(watched);
                directory.watch = -1;
                directory.stale = true;
                continue;
            }
            if (event->mask & IN_DELETE_SELF) mark_gone(directory);
            // A moved directory is still the same inode, so it is not gone; only paths leading
            // through it have changed.
            if (event->mask & IN_MOVE_SELF) paths_changed_ = true;
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
                auto pending = std::find_if(arrivals.begin(), arrivals.end(),
                                            [&](const auto& p) { return p.first == &directory; });
                if (pending == arrivals.end())
                    pending = arrivals.insert(arrivals.end(), {&directory, std::string()});
                pending->second.append(event->name).push_back('\0');
            }
        }
    }
    for (auto& [directory, names] : arrivals) {
        // Checked only now because account_view for an earlier entry may have dropped this view.
        // An unlisted or stale directory is read whole later, so its names are not needed.
        if (!directory->listed || directory->stale) continue;
        directory->view.add(std::move(names));
        account_view(*directory);
        added_to_any = true;
    }
}

// Brings the view up to date as far as the watch or the bounded change time can tell. changed says
// whether a repeated lookup could differ; it may be true for names added to another directory,
// which costs only a needless second look.
Status HostDirectories::learn_changes(Directory& directory, bool& changed) {
    changed = false;
    if (!directory.listed) {
        TRY(list(directory));
        changed = true;
        return success;
    }
    if (events_.is_open()) {
        bool added = false;
        apply_events(added);
        changed = added;
    }
    if (directory.watch < 0 && !directory.stale) {
        // No watch: the change time, bounded, so that a run of misses cannot read it each time.
        std::uint64_t due =
            std::max<std::uint64_t>(fewest_lookups_between_readings, directory.names_at_listing);
        // With 10 names the time is read from the 64th lookup on, with 1000 names from the 1000th.
        // Hits count as lookups too, but only a miss or a search gets here.
        if (directory.lookups_since_listing < due) return success;
        directory.lookups_since_listing = 0;
        int fd = TRY(descriptor(directory));
        struct stat status;
        if (::fstat(fd, &status) != 0) return failures_.from_errno(errno);
        if (same_time(status.st_ctim, directory.listed_change)) return success;
        directory.stale = true;
    }
    if (directory.stale) {
        TRY(list(directory));
        changed = true;
    }
    return success;
}

// With by_dos set, turns a DOS name into the host name, otherwise the reverse. A hit is answered
// from the view without asking about changes; only a miss does that and, if something changed,
// looks once more. other is a string_view, so copy it before the view can change.
Status HostDirectories::name_of(Directory& directory, std::string_view name, bool by_dos,
                                std::string_view& other, bool& found) {
    // A canonical host name is its own DOS name, so no reading is needed. found then does not
    // prove that the entry exists.
    if (!directory.listed && !by_dos && hosted::is_canonical_name(name)) {
        other = name;
        found = true;
        return success;
    }
    if (!directory.listed) TRY(list(directory));
    touch(directory);
    ++directory.lookups_since_listing;
    auto look_up = [&]() -> std::optional<std::string_view> {
        if (!by_dos) return directory.view.dos_name(name);
        return hosted::reach_exact(directory.view, directory.deleted_names, name,
                                   not_found_reason_);
    };
    std::optional<std::string_view> result = look_up();
    if (!result) {
        bool changed = false;
        TRY(learn_changes(directory, changed));
        if (changed) result = look_up();
    }
    found = result.has_value();
    if (found) other = *result;
    return success;
}

// Asks for changes every time, since a search has no miss to prompt it. The pointer leads into the
// record, and account_view may empty that view unless directory.searches is above zero.
Status HostDirectories::view_for_search(Directory& directory, const hosted::DosView*& view) {
    bool changed = false;
    ++directory.lookups_since_listing;
    TRY(learn_changes(directory, changed));
    touch(directory);
    view = &directory.view;
    return success;
}

// Takes a deleted name out of the view at once, as the watch does not report removals. The byte
// total is not adjusted until the next account_view.
void HostDirectories::forget(Directory& directory, const HostName& host_name) {
    // A directory not read yet is read with its deleted names, and others' removals are
    // met by the look.
    if (directory.listed) directory.view.remove(host_name.view());
}

} // namespace tidyrun::posix
