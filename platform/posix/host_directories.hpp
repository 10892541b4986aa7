// The directories of drive C: as the host file layer keeps them for the run: each one's
// descriptor (opened with O_DIRECTORY, reopened with its identity checked after it was
// closed to make room) and its DosView, keyed by device and inode.
//
// A directory is read when a name in it is first needed, and not for a name that is a host
// name byte for byte, which the long-name rules put first: such a name is found by its
// look alone (see host_entries). Our own deletions only remove
// the name from its view (or, before it is read, from the names its first reading will
// name) and never make it be read again. Others' creations are learnt
// without a call per deletion: an inotify watch on each directory read (creations and
// arrivals only, so our own unlinks queue nothing) whose events are applied on a miss, and
// a full read after the queue overflowed. Where there is no watch, a miss compares the
// directory's change time with the one of its last reading, at most once per as many
// lookups as the view has names, so that any mix of hits and misses stays O(N); there a
// name another process made may be missed. Removals by others are met by the entry's look.
//
// At most `open_directories` descriptors are held and `view_bytes` of views kept, least
// recently used closed or dropped first; the root, the working directory and a directory
// with a search under way are never closed.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/hosted/deleted_names.hpp"
#include "platform/hosted/dos_view.hpp"
#include "platform/machine.hpp"
#include "platform/posix/descriptor.hpp"
#include "platform/posix/host_failures.hpp"
#include "platform/posix/host_look.hpp"
#include "platform/posix/kept_text.hpp"

namespace tidyrun::posix {

struct Directory {
    Descriptor fd; ///< closed while another directory needed the room
    FileIdentity identity;
    Directory* parent = nullptr; ///< whose entry it is; none for the root
    std::string host_name;       ///< its name there, by which it is reopened
    hosted::DosView view;
    bool listed = false;
    /// Names our deletions (or a dry run's judgements) removed, for the run: every reading
    /// of it names the rest as if these were still there, and a spelling of them reaches
    /// no case twin.
    hosted::DeletedNames deleted_names;
    /// Host names a dry run judged deleted: gone for every later look, whatever a later
    /// reading of the directory finds.
    std::unordered_set<std::string> judged_deleted;
    bool stale = false; ///< events for it were lost: read again at the next miss
    bool gone = false;  ///< removed: no path leads to it any more
    bool xattrs_unavailable = false;
    bool pinned = false;   ///< the root and the working directory stay open
    unsigned searches = 0; ///< searches under way in it: neither closed nor dropped
    int watch = -1;        ///< its inotify watch, -1 for none
    timespec listed_change{};
    std::uint64_t lookups_since_listing = 0;
    std::uint64_t names_at_listing = 0; ///< a reading costs this much: the lookups it waits for
    std::size_t view_bytes = 0;
    std::list<Directory*>::iterator open_place;
    std::list<Directory*>::iterator view_place;
    bool in_open_order = false;
    bool in_view_order = false;
};

/// Whether a dry run judged the entry host_name of directory deleted.
inline bool is_judged_deleted(const Directory& directory, std::string_view host_name) {
    return !directory.judged_deleted.empty() &&
           directory.judged_deleted.contains(std::string(host_name));
}

class HostDirectories {
  public:
    struct Limits {
        std::size_t open_directories = 64;
        std::size_t view_bytes = std::size_t{32} << 20;
        bool watch_changes = true; ///< false: the change-time rule alone, as without inotify
    };
    /// What the layer has done, for tests and benchmarks to count.
    struct Counters {
        std::uint64_t directory_reads = 0; ///< listings of a directory's names
        std::size_t open_now = 0;          ///< directory descriptors held now
        std::size_t view_bytes_now = 0;    ///< bytes the views hold now
    };

    HostDirectories(HostFailures& failures, Limits limits);
    ~HostDirectories();
    HostDirectories(const HostDirectories&) = delete;
    HostDirectories& operator=(const HostDirectories&) = delete;

    Status root(Directory*& directory);
    /// The working directory, read once at the first call and kept as text: its directory
    /// and its path in DOS names from the root, without drive and leading backslash. The
    /// first call's failure is every later call's too.
    Status working(Directory*& directory, const std::string*& dos_path) {
        // Asked at every entry: once read, the answer is what was kept.
        if (working_ == nullptr) return working_slowly(directory, dos_path);
        directory = working_;
        dos_path = &working_dos_path_;
        return success;
    }
    /// The directory that a host name of parent names (a link followed): 3 when the name
    /// is gone or no directory.
    Status enter(Directory& parent, const std::string& host_name, Directory*& child);
    /// The directory that a component of a path names in parent under long names
    /// (DosView::reach): in a parent not read yet, first the one whose host
    /// name the component is byte for byte, so that the parent is read only when there is
    /// none. 3 when the name leads to no directory.
    Status enter_by_component(Directory& parent, std::string_view component, Directory*& child);
    /// The descriptor of the directory, reopened when it was closed (3 when it is no
    /// longer the directory it was).
    Outcome<int> descriptor(Directory& directory) {
        // Most calls are for the directory used last, open and first in both orders.
        if (directory.fd.is_open() && is_latest(directory)) return directory.fd.get();
        return descriptor_slowly(directory);
    }

    /// The host name an exact component names (DosView::reach), or found false: a spelling
    /// the run deleted here reaches no case twin of it. A miss learns of others' changes
    /// first. The text is valid until the view next changes.
    Status host_name_of(Directory& directory, std::string_view component,
                        std::string_view& host_name, bool& found) {
        return name_of(directory, component, true, host_name, found);
    }
    /// The DOS name of a host name, or found false; as host_name_of. A directory not read
    /// yet is not read for an upper-case 8.3 host name, which is its own DOS name.
    Status dos_name_of(Directory& directory, std::string_view host_name, std::string_view& dos_name,
                       bool& found) {
        return name_of(directory, host_name, false, dos_name, found);
    }
    /// The view a search starts to walk, others' changes learnt.
    Status view_for_search(Directory& directory, const hosted::DosView*& view);
    /// Takes a name out of the view: found gone.
    void forget(Directory& directory, const HostName& host_name);
    /// Takes a name out of the view for good: deleted by us, or judged deleted by a dry run.
    void deleted(Directory& directory, const HostName& host_name) {
        directory.deleted_names.add(host_name.view());
        forget(directory, host_name);
    }
    /// Why the last lookup of an exact name found nothing where names are there (case
    /// twins, none spelt as asked), once; empty where none.
    std::string_view take_not_found_reason() {
        taken_reason_ = std::exchange(not_found_reason_, std::string());
        return taken_reason_;
    }
    void forget_not_found_reason() {
        if (!not_found_reason_.empty()) not_found_reason_.clear();
    }

    void search_starts(Directory& directory) { ++directory.searches; }
    void search_ends(Directory& directory) { --directory.searches; }
    /// Whether a directory was moved or removed since the last call: what paths lead
    /// where may have changed.
    bool take_paths_changed() { return std::exchange(paths_changed_, false); }

    const Counters& counters() const { return counters_; }

  private:
    Status working_slowly(Directory*& directory, const std::string*& dos_path);
    Status name_of(Directory& directory, std::string_view name, bool by_dos,
                   std::string_view& other, bool& found);
    Status list(Directory& directory);
    /// On a miss: applies the events; reads the directory again where they were lost or,
    /// without a watch, where the change-time rule says so. changed: read again or added to.
    Status learn_changes(Directory& directory, bool& changed);
    void apply_events(bool& added_to_any);
    void watch(Directory& directory);
    Directory& make(Descriptor fd, const FileIdentity& identity, Directory* parent,
                    const std::string& host_name);
    void touch(Directory& directory);
    bool is_latest(const Directory& directory) const {
        return directory.in_open_order && open_order_.front() == &directory &&
               (!directory.in_view_order || view_order_.front() == &directory);
    }
    Outcome<int> descriptor_slowly(Directory& directory);
    /// Closes the least recently used descriptor that may be closed, keep's aside, when
    /// the limit is reached.
    void make_room_for_descriptor(const Directory* keep);
    void account_view(Directory& directory);
    void drop_view(Directory& directory);
    void mark_gone(Directory& directory);

    HostFailures& failures_;
    Limits limits_;
    Counters counters_;
    std::deque<Directory> directories_; ///< never shrinks during the run: others point in
    std::map<std::pair<dev_t, ino_t>, Directory*> by_identity_;
    Directory* root_ = nullptr;
    std::list<Directory*> open_order_; ///< most recently used first
    std::list<Directory*> view_order_;
    Descriptor events_;         ///< the inotify instance, where the host has one
    bool events_tried_ = false; ///< whether it was asked for
    std::unordered_map<int, Directory*> by_watch_;
    bool paths_changed_ = false;

    bool working_read_ = false;
    Status working_outcome_ = success;
    std::uint16_t working_extended_error_ = 0;
    Directory* working_ = nullptr; ///< set once read, when it was found
    std::string working_dos_path_;
    std::string not_found_reason_;
    std::string taken_reason_;
};

} // namespace tidyrun::posix
