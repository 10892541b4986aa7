// The host file system as DOS drive C:, rooted at '/': the DOS file services of the POSIX
// machine (current drive and directory, free space, find first and next, delete, open,
// read and close by handle, device information, extended error).
//
// Every directory is seen through a DosView of its host names, kept for the run and keyed
// by device and inode; its descriptor is opened once (O_DIRECTORY) and every lookup,
// attribute query and deletion goes through it, never through a path string. A DOS
// directory path, once resolved, names the same host directory for the run, as a search
// under way holds on to its directory (unless that directory is removed).
//
// Costs: an exact name costs one hash probe and one fstatat (and one read of
// user.DOSATTRIB through the directory's descriptor, where the file system keeps user
// attributes); a
// directory is read when it is first needed and again only when a search misses and its
// change time differs from the one recorded (our own deletions update the view and the
// recorded time instead). Nothing here opens a file while searching, and nothing here
// prints, decides or ends the program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/hosted/dos_names.hpp"
#include "platform/machine.hpp"
#include "platform/hosted/dos_view.hpp"

namespace tidyrun::posix {

using hosted::DosView;

/// What makes two names one file: the device and the inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class HostFiles {
  public:
    struct Options {
        /// A directory read within this time after the directory last changed may have
        /// missed a change that left the (coarse) change time as it was; a miss then reads
        /// it again. Our own deletions never count as such a change.
        std::int64_t racy_window_ns = 50'000'000;
    };
    /// What the layer has done, for tests and benchmarks to count.
    struct Counters {
        std::uint64_t directory_reads = 0; ///< listings of a directory's names
        std::uint64_t directory_opens = 0; ///< directories opened (each once per run)
        std::uint64_t entry_stats = 0;     ///< attribute queries of one name
    };

    HostFiles() : HostFiles(Options{}) {}
    explicit HostFiles(Options options);
    ~HostFiles();
    HostFiles(const HostFiles&) = delete;
    HostFiles& operator=(const HostFiles&) = delete;

    /// AH=19h: always C: (2).
    Outcome<std::uint8_t> current_drive();
    /// AH=36h: FFFFh for every drive but C: (3, or 0 for the current drive).
    Outcome<std::uint16_t> disk_free_space(std::uint8_t drive);
    /// AH=47h: the working directory as DOS names from the root, each component under its
    /// name in its parent's view; error 15 (carry set) when it does not fit in 63
    /// characters, cannot be found or the drive is not C:.
    Status current_directory(std::uint8_t drive, std::span<char, 64> buffer);
    /// AH=1Ah.
    void set_disk_transfer_address(FindRecord& record);
    /// AH=4Eh: the first match, in DOS-name order, of a DOS path (either separator; the
    /// wildcards only in the last component) under the attribute mask: hidden, system and
    /// directory entries only where the mask has their bits. Fills the record at the
    /// transfer address; its search state is a slot of this layer's own search table.
    /// No match: 18; a missing directory, another drive or a network path: 3.
    Status find_first(const char* specification, std::uint16_t attributes);
    /// AH=4Fh: the next match after the one the record holds; 18 at the end. Deletions made
    /// meanwhile do not disturb it.
    Status find_next();
    /// AH=41h: removes the entry (a link, never its target) through its directory's
    /// descriptor. A read-only file: 5, even for root. A directory or a missing name: 2; a
    /// missing directory: 3.
    Status delete_file(const char* path);
    /// AH=3Dh, read access only (else 0Ch). Never blocks on a FIFO. A directory: 5.
    Outcome<std::uint16_t> open_file(const char* path, std::uint8_t access_mode);
    /// AH=3Fh on a handle of open_file: the count read, 0 at the end.
    Outcome<std::uint16_t> read_file(std::uint16_t handle, std::span<std::uint8_t> buffer);
    /// AH=3Eh: the handle is given up even when the host reports a failure.
    Status close_file(std::uint16_t handle);
    /// AX=4400h on a handle of open_file: a disk file on C: (bit 7 clear, drive bits 2,
    /// bit 6 not written), or a character device (bit 7 set; a FIFO or socket counts as one).
    Outcome<std::uint16_t> device_information(std::uint16_t handle);
    /// AX=4401h on a device handle of open_file: keeps the raw-mode bit. DH not 0: 0Dh; a
    /// disk file: 1.
    Status set_device_information(std::uint16_t handle, std::uint16_t information);
    /// AH=59h: the extended error of the last failed call.
    std::uint16_t extended_error() const { return extended_error_; }

    /// Whether the handle is one of open_file's (the machine answers for the others).
    bool owns_handle(std::uint16_t handle) const { return handles_.contains(handle); }
    /// The identity of the file open on a handle of open_file.
    std::optional<FileIdentity> identity_of_handle(std::uint16_t handle);
    /// The identity of the file a DOS path names, a link followed.
    std::optional<FileIdentity> identity_of_path(const char* dos_path);
    /// Machine::names_open_file: whether the DOS path names the file open on a handle of
    /// open_file by its identity (the same name, a hard link, a path through a linked
    /// directory). False for a handle that is not open_file's or a path that names nothing.
    bool names_open_file(std::uint16_t handle, const char* dos_path);

    const Counters& counters() const { return counters_; }

  private:
    struct Directory {
        int fd = -1;
        FileIdentity identity;
        DosView view;
        bool listed = false;
        bool racy = false;
        bool removed = false;
        bool xattrs_unavailable = false;
        timespec recorded_change{};
        timespec own_change{}; ///< the change time recorded after our own last deletion
    };
    struct Path {
        std::vector<std::string> directories; ///< canonical DOS names from the root
        std::string key;                      ///< "\DIR\SUB", empty for the root
        std::string last;                     ///< the last component as given, upper case
    };
    struct Located {
        Directory* directory = nullptr;
        std::string host_name;
    };
    struct Facts {
        std::uint8_t attributes = 0;
        std::uint32_t size = 0;
        std::uint16_t time = 0;
        std::uint16_t date = 0;
        std::optional<FileIdentity> identity; ///< what the name leads to; none when dangling
    };
    /// The entry names_open_file last looked at and what that look found. The deletion the
    /// core asks for next, of the same entry, judges it by that look instead of a second
    /// one of its own; any other file service in between forgets it. The look is made
    /// after the search, so an entry replaced since the search is judged as it is now.
    struct Checked {
        const Directory* directory = nullptr;
        std::string host_name;
        Facts facts;
        bool gone = false;
        bool valid = false;
    };
    struct Search {
        Directory* directory = nullptr;
        dos_names::Fields pattern{};
        std::uint16_t attributes = 0;
        bool exact = false;
        bool started = false;
        bool done = true;
        std::string last; ///< the DOS name of the last match or candidate visited
        DosView::Place place; ///< where last stands in the view's order
        /// The pattern's leading characters before any wildcard: every match starts with
        /// them, so the search starts where they do and ends where they stop.
        std::string prefix;
        std::uint32_t generation = 0;
    };
    struct OpenHandle {
        int fd = -1;
        bool character_device = false;
        bool raw = false;
        FileIdentity identity; ///< an open descriptor's file never changes
    };
    /// The last entry whose user.DOSATTRIB facts_of read, so that the deletion after a
    /// search need not read it again while the entry is unchanged.
    struct Recent {
        const Directory* directory = nullptr;
        std::string host_name;
        FileIdentity identity;
        timespec change{};
        bool racy = true;
        std::optional<std::uint8_t> dosattrib_bits;
    };

    Status fail(int error, bool character_device = false);
    Status fail_dos(std::uint16_t code);

    Status parse(const char* dos_path, Path& path);
    Status working_directory(std::string& dos_path);
    Status root(Directory*& directory);
    /// The directory a host name of parent names (a link followed), opened once for the run.
    Status enter(Directory& parent, const std::string& host_name, Directory*& directory);
    Status resolve(const Path& path, bool use_known_paths, Directory*& directory);
    Status locate(const Path& path, Located& located, bool& found);
    /// The entry that a path without wildcards names, for delete and open: DOS error 2 when
    /// there is none (or the last component is empty or holds wildcards).
    Status locate_exact(const char* dos_path, Located& located);
    Status list(Directory& directory);
    /// Lists the directory again when it has changed since it was last listed (or may have).
    Status refresh(Directory& directory, bool& changed);
    Status host_name_of(Directory& directory, std::string_view dos_name, std::string& host_name,
                        bool& found);
    Status dos_name_of(Directory& directory, std::string_view host_name, std::string& dos_name);
    /// The attributes, size and time of one entry, without opening it. gone: no such entry.
    Status facts_of(Directory& directory, const std::string& host_name, Facts& facts, bool& gone);
    /// The DOS attribute bits the user.DOSATTRIB attribute of an entry adds, if any.
    std::optional<std::uint8_t> dosattrib_of(Directory& directory, const std::string& host_name);
    bool is_checked(const Located& located) const {
        return checked_.valid && checked_.directory == located.directory &&
               checked_.host_name == located.host_name;
    }
    bool is_recent(const Directory& directory, const std::string& host_name) const {
        return recent_.directory == &directory && recent_.host_name == host_name;
    }
    void note_own_change(Directory& directory);
    void forget_paths_to(const Directory& directory);

    Status start_search(Search& search, const Path& path, std::uint16_t attributes);
    Status advance(Search& search);
    void fill_record(const std::string& dos_name, const Facts& facts);
    void write_search_state(std::uint32_t slot, std::uint32_t generation);

    Options options_;
    Counters counters_;
    std::uint16_t extended_error_ = 0;
    std::deque<Directory> directories_; ///< never shrinks during the run: searches point in
    std::map<std::pair<dev_t, ino_t>, Directory*> directory_of_identity_;
    std::unordered_map<std::string, Directory*> directory_of_path_;
    Directory* root_ = nullptr;
    std::string working_host_path_; ///< the working directory last turned into DOS names
    std::string working_dos_path_;
    FindRecord default_record_{}; ///< where DOS's default transfer address would be
    FindRecord* transfer_address_ = &default_record_;
    std::vector<Search> searches_;
    std::map<const FindRecord*, std::uint32_t> search_of_record_;
    std::uint32_t generation_ = 0;
    std::map<std::uint16_t, OpenHandle> handles_;
    Recent recent_;
    Checked checked_;
    /// Whether the host has getxattrat (Linux 6.13 on), which reads an attribute through
    /// the directory's descriptor without a path through /proc.
    bool getxattrat_missing_ = false;
};

} // namespace tidyrun::posix
