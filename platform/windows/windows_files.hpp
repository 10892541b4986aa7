// Windows's drives as DOS sees them: the DOS file services of the Windows machine (current
// drive and directory, free space, find first and next, delete, open, read and close by
// handle, device information, extended error) over the directories' views
// (windows_directories) and the handles (windows_handles).
//
// Paths come as the core gives them, in DOS names or host names under the long-name rules
// (platform/hosted/long_names), and are read as Win32 reads them (windows_paths): repeated
// separators as one, trailing dots and blanks dropped, device names never files. A path's
// bytes that are not UTF-8 are read in the console's OEM code page, and where that names
// nothing in the ANSI code page; where both readings name something and not one file,
// nothing is found and take_not_found_reason says why. A deletion opens the entry the search found
// without following a link, checks on that handle that it is no directory, not read-only and not
// the open list file, and deletes through it, so a file swapped in after the search cannot be
// deleted in its place.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/dos_paths.hpp"
#include "platform/hosted/find_records.hpp"
#include "platform/hosted/judged_paths.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/machine.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows/windows_directories.hpp"
#include "platform/windows/windows_handles.hpp"

namespace tidyrun::windows {

class WindowsFiles {
  public:
    WindowsFiles() : handles_(directories_) {}
    ~WindowsFiles();
    WindowsFiles(const WindowsFiles&) = delete;
    WindowsFiles& operator=(const WindowsFiles&) = delete;

    /// AH=19h: the drive of the process's current directory; 0Fh when that is no drive
    /// (a network path).
    Outcome<std::uint8_t> current_drive();
    /// AH=36h: FFFFh for a drive that does not exist.
    Outcome<std::uint16_t> disk_free_space(std::uint8_t drive);
    /// AH=47h: the drive's current directory as DOS names, without drive and leading
    /// backslash; 0Fh when it does not fit (63 characters in DOS's 64-byte buffer, 256 in a
    /// longer one) or cannot be found.
    Status current_directory(std::uint8_t drive, std::span<char> buffer);
    void set_disk_transfer_address(FindRecord& record) { slots_.set_transfer_address(record); }
    /// AH=4Eh: the first match, in DOS-name order, under the attribute mask. No match: 18;
    /// a missing directory or drive, a network path: 3.
    Status find_first(const char* specification, std::uint16_t attributes);
    /// AH=4Fh: the next match; 18 at the end. Deletions made meanwhile do not disturb it.
    Status find_next();
    /// The host name of the last match, by which the core deletes it.
    std::string_view found_name() const { return found_.host_name; }
    /// AH=41h. A read-only file: 5. A directory or a missing name: 2; a missing directory:
    /// 3. The open list file, reached by a name its check did not know: 5 (in use). A file
    /// still there after the deletion's close: the write-protected critical error.
    Status delete_file(const char* path);
    /// AH=3Dh, read access only (else 0Ch). A directory: 5.
    Outcome<std::uint16_t> open_file(const char* path, std::uint8_t access_mode);
    /// AH=3Fh, AH=3Eh, AX=4400h, AX=4401h on the handles of open_file.
    WindowsHandles& handles() { return handles_; }
    /// Whether the DOS path names the file open on a handle of open_file by its identity.
    /// The entry is opened here for its deletion, which then uses that handle.
    bool names_open_file(std::uint16_t handle, const char* dos_path);

    std::uint16_t extended_error() const { return directories_.last_failure().extended_error; }
    /// The Windows error behind the last failed call since the last take; 0 where none.
    using HostError = std::uint32_t;
    HostError take_host_error() { return directories_.take_host_error(); }
    /// Why the last find first or delete found nothing where names are there (case twins,
    /// none spelt as asked; a device name; two readings of the list's bytes that name two
    /// files), once; empty where none.
    std::string_view take_not_found_reason() { return directories_.take_not_found_reason(); }

    /// The dry run from now on: delete_file makes every check of the deletion (the open
    /// for deletion included, which asks Windows whether the user may delete the file),
    /// then deletes nothing but judges the entry deleted (by its folder's identity and its
    /// host name) and keeps its host path.
    void start_dry_run() {
        dry_run_ = true;
        directories_.start_dry_run();
    }
    hosted::JudgedPaths& judged_paths() { return judged_paths_; }

    const WindowsDirectories::Counters& counters() const { return directories_.counters(); }

  private:
    /// An entry found, with the path by which the core names it next and, once opened for
    /// its deletion, that handle (or the failure of the open).
    struct FoundEntry {
        Directory* directory = nullptr;
        std::string host_name;
        Look look;
        std::string path;
        bool valid = false;
        void* deletion_handle = nullptr;
        std::optional<Status> open_failure;
        std::uint32_t open_error = 0;
    };
    using Search = hosted::PatternSearch<Directory>;

    struct Working {
        Status outcome = success;
        Directory* directory = nullptr;
        std::string dos_path;                ///< without drive and leading backslash
        std::vector<std::string> components; ///< its DOS names
    };

    /// The working directory of a drive (an upper-case letter), found once.
    const Working& working(char drive);
    Outcome<char> current_drive_letter();
    /// The directory of a path's text before its last component, and where that starts.
    Status directory_of(std::string_view path, Directory*& directory, hosted::LastComponent& last);
    /// The entry an exact path names: each reading of the list's bytes looked up, see the
    /// top of this file.
    Status locate_exact(std::string_view path, FoundEntry& entry);
    /// The entry one reading of an exact path names, as Win32 reads the path.
    Status exact_entry(std::string_view reading, FoundEntry& entry);
    /// The entry an exact last component names in the directory; a device name names none.
    Status named_in(Directory& directory, std::string_view component, FoundEntry& entry,
                    bool& found);
    void note_device(std::string_view name);
    /// find_first for one reading (OEM or ANSI) of the DOS path given.
    Status find_reading(Search& search, std::string_view reading, std::string_view given,
                        std::uint16_t attributes);
    /// The reason when both readings of the list's bytes name something.
    void note_two_readings(const ListReadings& readings, std::string_view first,
                           std::string_view second);
    Status advance(Search& search);
    void end(Search& search);
    void fill_record(std::string_view name, const Look& look);
    void forget_found();
    /// Opens the found entry for its deletion, once.
    void open_for_deletion(FoundEntry& entry);
    Status delete_entry(FoundEntry& entry);
    /// Whether the file a deletion closed on is still there by the same identity: the host
    /// refused the deletion after Wine took it (a read-only mount). Never on Windows.
    bool still_there(const FoundEntry& entry, const FileIdentity& identity);
    /// The host path a dry run shows for a name of the directory.
    std::string shown_path(const Directory& directory, std::string_view host_name);

    WindowsDirectories directories_;
    WindowsHandles handles_;
    std::map<char, Working> working_;
    hosted::FindSlots<Search> slots_;
    FoundEntry found_;
    bool dry_run_ = false;
    hosted::JudgedPaths judged_paths_;
};

} // namespace tidyrun::windows
