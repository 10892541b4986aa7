// The directories of Windows's drives as the file layer keeps them for the run: each one's
// host path and its DosView, which holds the host names (as UTF-8) under their DOS names:
// the volume's own short name where it gives one, else the shared view's alias.
//
// A directory is listed when a name in it is first needed. Our own deletions only remove
// the name from its view and never make it be listed again. Others' changes are learnt
// without a call per deletion: an exact name the view lacks gets one look at the host
// name it spells, and is added when it is there (others' creations); a pattern lists its
// directory again when the directory's last-write time moved since it was noted, the
// time being noted anew at the first search after our own deletions moved it; every match
// gets one look, so a name another process removed is passed over.
//
// The views together hold at most view_bytes, least recently used dropped first and
// listed again when needed; the working directory and a directory with a search under way
// keep theirs.
//
// The names the run deleted, and those a dry run judged deleted, are kept by the folder's
// identity (volume serial and file index), so that a folder reached by two paths (a link,
// a junction, subst) answers by both as by one: a name judged deleted by one path is gone
// by the other, and a spelling deleted by one reaches no case twin by the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp" // TRY
#include "platform/hosted/deleted_names.hpp"
#include "platform/hosted/dos_view.hpp"
#include "platform/hosted/find_records.hpp"
#include "platform/hosted/host_failure.hpp"
#include "platform/machine.hpp"
#include "platform/windows/windows_name_case.hpp"

namespace tidyrun::windows {

/// What makes two names one file: the volume's serial number and the file's index.
struct FileIdentity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

struct Directory;

/// What the run keeps of one folder, whatever path reached it: the host names a dry run
/// judged deleted there, and the names our deletions (or those judgements) removed, by which
/// every listing names the rest as if they were still there and the case rule counts twins.
struct FolderNames {
    std::set<std::string, std::less<>> judged;
    hosted::DeletedNames deleted;
    std::vector<Directory*> paths; ///< the directories that reach it, one a path
};

/// One look at an entry: its DOS attributes, size and time; a link (a symbolic link or
/// mount point) is looked through to what it leads to, as on Linux, and one that leads
/// nowhere is an ordinary file.
using Look = hosted::FindFields;

struct Directory {
    std::wstring path; ///< "\\?\X:\A\B\", the host path with its separator
    std::string shown; ///< "X:\A\B\" in UTF-8, as a dry run shows it
    char drive = 'C';  ///< its drive letter
    Directory* parent = nullptr;
    std::string host_name; ///< its name in the parent; empty for a drive's root
    hosted::DosView view;
    bool listed = false;
    std::uint64_t noted_write_time = 0; ///< the last-write time when last noted
    bool own_changes = false;           ///< deletions of ours since it was noted
    unsigned searches = 0;              ///< under way in it: its view stays
    bool pinned = false;                ///< the working directory's view stays
    /// What the run keeps of the folder, shared by every path to it. Found by the folder's
    /// identity at the first need of it.
    FolderNames* folder = nullptr;
    std::map<std::string, std::unique_ptr<Directory>, std::less<>> children;
    std::list<Directory*>::iterator recent; ///< its place in the use order, once listed
};

class WindowsDirectories {
  public:
    struct Counters {
        std::uint64_t listings = 0;
        std::size_t view_bytes_now = 0;
    };
    /// The Windows error behind the last failure, and its DOS form, for the file layer.
    struct LastFailure {
        std::uint32_t error = 0;
        std::uint16_t extended_error = 0;
    };

    explicit WindowsDirectories(std::size_t view_bytes = 32u << 20) : view_bytes_(view_bytes) {}

    /// The root of a drive (an upper-case letter): 3 when the drive does not exist.
    Status root(char drive, Directory*& directory);
    /// The directory a component of a path names in parent: 3 when none is there.
    Status enter(Directory& parent, std::string_view component, Directory*& directory);
    /// The view of a directory, listed where it must be; for a search, the directory's
    /// last-write time is compared first (see the top of this file).
    Status view(Directory& directory, bool for_search, const hosted::DosView*& view);
    /// The host name an exact component names in the directory (DosView::reach; a spelling
    /// the run deleted here reaches no case twin), looked at: found false when there is none.
    Status named_entry(Directory& directory, std::string_view component, std::string& host_name,
                       Look& look, bool& found);
    /// One look at a host name of the directory; gone when it is not there (or a dry run
    /// judged it deleted).
    Status look(Directory& directory, std::string_view host_name, Look& look, bool& gone);
    /// A name found gone: gone from its view.
    void forget(Directory& directory, std::string_view host_name);
    /// Our deletion (or a dry run's judgement) of a name: gone from its view, and the
    /// directory's change its own.
    void deleted(Directory& directory, std::string_view host_name);
    /// The dry run from now on: judged() names are gone by every path to their folder.
    void start_dry_run() { dry_run_ = true; }
    /// A dry run's judgement that a name is deleted: gone as after deleted().
    void judged(Directory& directory, std::string_view host_name);
    void search_starts(Directory& directory) { ++directory.searches; }
    void search_ends(Directory& directory) { --directory.searches; }

    /// A failed Win32 call's outcome through the one error table; kept for take.
    Status from_error(std::uint32_t error, bool character_device = false);
    Status dos(std::uint16_t code);
    const LastFailure& last_failure() const { return last_; }
    void restore(const LastFailure& failure) { last_ = failure; }
    std::uint32_t take_host_error() { return std::exchange(host_error_, 0); }

    const Counters& counters() const { return counters_; }
    /// Why the last exact name found nothing where names are there, once; empty where none.
    std::string_view take_not_found_reason() {
        taken_reason_ = std::exchange(not_found_reason_, std::string());
        return taken_reason_;
    }
    void forget_not_found_reason() {
        if (!not_found_reason_.empty()) not_found_reason_.clear();
    }
    /// The file layer's own reason (a device name, two readings of a list's bytes).
    std::string& not_found_reason() { return not_found_reason_; }

    /// The rules of Windows names: cmd's reading of wildcards, and the file system's case
    /// (windows_name_case, unless set_name_case gives another), which every view is given.
    const hosted::NameRules& name_rules() const { return rules_; }
    void set_name_case(const hosted::NameCase& name_case) { rules_.name_case = &name_case; }

  private:
    Status list(Directory& directory);
    void used(Directory& directory);
    void make_room();
    Status write_time(const Directory& directory, std::uint64_t& time);
    /// Whether a dry run judged the name of the directory deleted.
    bool is_judged(Directory& directory, std::string_view host_name);
    /// What the run keeps of the directory's folder, found by its identity once.
    FolderNames& folder_names(Directory& directory);

    std::map<char, std::unique_ptr<Directory>> roots_;
    std::list<Directory*> recent_; ///< listed directories, most recently used first
    std::size_t view_bytes_;
    Counters counters_;
    LastFailure last_;
    std::uint32_t host_error_ = 0;
    std::string not_found_reason_;
    std::string taken_reason_;
    hosted::NameRules rules_{&windows_name_case(), hosted::WildcardReading::windows, true};
    bool dry_run_ = false;
    std::map<FileIdentity, FolderNames> by_folder_;
    /// Of folders whose identity could not be read: each its own.
    std::list<FolderNames> unidentified_;
};

} // namespace tidyrun::windows
