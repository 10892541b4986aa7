// The host file system as DOS drive C:, rooted at '/': the DOS file services of the POSIX
// machine (current drive and directory, free space, find first and next, delete, open,
// read and close by handle, device information, extended error), over its parts:
//
//   host_path_cache   a path's directory found from the last ones used (the path itself
//                     parsed once, by platform/hosted/dos_paths)
//   host_directories  directories, their descriptors and DOS views, others' changes
//   host_look         one look at an entry: attributes, identity, time
//   host_entries      the entry an exact name names, and its look
//   host_search       find first and next
//   host_handles      open, read, close, device information
//
// A file service costs, for an exact name: one fstatat and, where the file system keeps
// user attributes, one getxattrat, after one hash probe of the directory's view or, for a
// name spelt as the file is in a directory not read yet, none; its deletion then one
// unlinkat through the directory's descriptor, judged by that same look.
// Nothing here opens a file while searching, and nothing here prints, decides or ends the
// program.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/dos_paths.hpp"
#include "platform/hosted/judged_paths.hpp"
#include "platform/machine.hpp"
#include "platform/posix/direct_calls.hpp"
#include "platform/posix/host_directories.hpp"
#include "platform/posix/host_failures.hpp"
#include "platform/posix/host_handles.hpp"
#include "platform/posix/host_look.hpp"
#include "platform/posix/host_path_cache.hpp"
#include "platform/posix/host_search.hpp"

namespace tidyrun::posix {

class HostFiles {
  public:
    using Options = HostDirectories::Limits;
    /// What the layer has done, for tests and benchmarks to count.
    struct Counters {
        std::uint64_t directory_reads = 0; ///< listings of a directory's names
        std::uint64_t entry_stats = 0;     ///< looks at one entry
        std::size_t open_directories = 0;  ///< directory descriptors held now
        std::size_t view_bytes = 0;        ///< bytes the DOS views hold now
    };

    /// Makes no system call: the first file service opens what the layer needs.
    HostFiles() : HostFiles(Options{}) {}
    explicit HostFiles(Options options);
    HostFiles(const HostFiles&) = delete;
    HostFiles& operator=(const HostFiles&) = delete;

    /// AH=19h: always C: (2).
    Outcome<std::uint8_t> current_drive() { return drive_c; }
    /// AH=36h: FFFFh for every drive but C: (3, or 0 for the current drive). Only AX is
    /// given back, and the core uses it only to learn that the drive exists: sectors per
    /// cluster for 4 KiB clusters.
    Outcome<std::uint16_t> disk_free_space(std::uint8_t drive) {
        if (drive == 0 || drive == drive_c + 1) return std::uint16_t{8};
        return std::uint16_t{0xFFFF};
    }
    /// AH=47h: the working directory as DOS names from the root, read once at the first
    /// call and kept as text; error 15 (carry set) when it does not fit (63 characters in
    /// DOS's 64-byte buffer, 256 in a longer one, so that C:\ and it make at most 259),
    /// cannot be found or the drive is not C:.
    Status current_directory(std::uint8_t drive, std::span<char> buffer) {
        if (drive != 0 && drive != drive_c + 1) return failures_.dos(dos_error::invalid_drive);
        Directory* working = nullptr;
        const std::string* dos_path = nullptr;
        if (!directories_.working(working, dos_path).ok() ||
            !hosted::give_current_directory(*dos_path, buffer))
            return failures_.dos(dos_error::invalid_drive);
        return success;
    }
    /// AH=1Ah.
    void set_disk_transfer_address(FindRecord& record) { searches_.set_transfer_address(record); }
    /// AH=4Eh: the first match, in DOS-name order, of a DOS path (either separator; the
    /// wildcards only in the last component; each component judged under long names, see
    /// host_search) under the attribute mask: hidden, system and
    /// directory entries only where the mask has their bits. No match: 18; a missing
    /// directory, another drive or a network path: 3.
    Status find_first(const char* specification, std::uint16_t attributes);
    /// AH=4Fh: the next match after the one the record holds; 18 at the end. Deletions made
    /// meanwhile do not disturb it.
    Status find_next() { return searches_.next(); }
    /// The host name of the last match, by which the core deletes it.
    std::string_view found_name() const { return searches_.found_name(); }
    /// AH=41h: removes the entry (a link, never its target) through its directory's
    /// descriptor, judged by the look the search (or the open-file check) gave it. A
    /// read-only file: 5, even for root. A directory or a missing name: 2; a missing
    /// directory: 3. Inline, with its unlinkat (see HostLooks::look).
    [[gnu::always_inline]] Status delete_file(const char* path) {
        // A look serves one deletion.
        if (const FoundEntry* found = searches_.found(path)) {
            Status deleted = delete_entry(*found, path);
            searches_.forget_found();
            return deleted;
        }
        return delete_unfound(path);
    }
    /// AH=3Dh, read access only (else 0Ch). Never blocks on a FIFO. A directory: 5.
    Outcome<std::uint16_t> open_file(const char* path, std::uint8_t access_mode);
    /// AH=3Fh, AH=3Eh, AX=4400h, AX=4401h on the handles of open_file.
    HostHandles& handles() { return handles_; }
    /// AH=59h: the extended error of the last failed call.
    std::uint16_t extended_error() const { return failures_.extended_error(); }
    /// The errno behind the last failed call since the last take; 0 where there was none.
    using HostError = int;
    HostError take_host_error() { return failures_.take_host_error(); }
    /// Why the last find first of an exact name found nothing where names are there (case
    /// twins, none spelt as asked), once; empty where none.
    std::string_view take_not_found_reason() { return directories_.take_not_found_reason(); }
    /// HostActions::names_open_file: whether the DOS path names the file open on a handle of
    /// open_file by its identity (the same name, a hard link, a path through a linked
    /// directory). The entry the last search found is judged by that search's look; any
    /// other gets one look, which its deletion then uses (a path longer than any DOS path
    /// is looked at again, see FoundEntry). False for a handle that is not
    /// open_file's or a path that names nothing.
    bool names_open_file(std::uint16_t handle, const char* dos_path);

    Counters counters() const;

    /// The dry run from now on: delete_file makes every check of the deletion, then that
    /// the directory lets the user delete in it (write and search permission, not a
    /// read-only mount: 5 or the write-protected critical error, as unlinkat would give),
    /// and then deletes nothing but judges the entry deleted (gone for every later search
    /// and name) and keeps its host path in judged_paths().
    void start_dry_run() { dry_run_ = true; }
    hosted::JudgedPaths& judged_paths() { return judged_paths_; }

  private:
    /// The directory a path's text before its last component names, where that last
    /// component starts and whether it holds a wildcard.
    Status directory_of(std::string_view path, Directory*& directory, hosted::LastComponent& last);
    /// The entry an exact path names, looked at: DOS error 2 when there is none (or the
    /// last component is empty or holds wildcards).
    Status locate_exact(std::string_view path, FoundEntry& entry);
    /// delete_file of a path that no search or check has looked at: its look, then that.
    Status delete_unfound(const char* path);
    /// The deletion that entry's look allows; path is the DOS path it was named by.
    [[gnu::always_inline]] Status delete_entry(const FoundEntry& entry, const char* path) {
        std::uint8_t attributes = entry.look.attributes;
        if (attributes & attribute::directory) return failures_.dos(dos_error::file_not_found);
        // The layer's own refusal: root could unlink it, DOS would not.
        if (attributes & attribute::read_only) return failures_.dos(dos_error::access_denied);
        Directory& directory = *entry.directory;
        int fd = TRY(directories_.descriptor(directory));
        if (dry_run_) return judge_deletion(entry, fd, path);
        if (direct::unlinkat(fd, entry.host_name.c_str(), 0) != 0) {
            int error = errno;
            if (error == ENOENT) directories_.forget(directory, entry.host_name);
            return failures_.from_errno(error);
        }
        directories_.deleted(directory, entry.host_name);
        return success;
    }
    /// The dry run's deletion of an entry the look allows, through its directory's fd.
    Status judge_deletion(const FoundEntry& entry, int directory_fd, const char* path);
    /// The host path of the entry a DOS path names, as the search reached it (links not
    /// resolved): relative to the working directory when under it, else absolute.
    std::string host_path_of(std::string_view dos_path, std::string_view host_name);

    HostFailures failures_;
    HostDirectories directories_;
    HostLooks looks_;
    HostSearches searches_;
    HostHandles handles_;
    PathCache paths_;
    std::vector<std::string> working_directories_; ///< the working directory's components
    bool dry_run_ = false;
    hosted::JudgedPaths judged_paths_;
};

} // namespace tidyrun::posix
