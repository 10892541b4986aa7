// The simulated PC's drives: C: a fixed disk, A: a removable one that can be not ready or
// write-protected. Directories keep their entries in directory order; a deleted entry
// keeps its slot, as on a FAT disk, so a search under way is not disturbed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hosted/deleted_names.hpp"
#include "platform/hosted/dos_view.hpp"
#include "platform/hosted/judged_paths.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/machine.hpp"

namespace tidyrun::sim {

struct SimEntry {
    std::string name; ///< NAME.EXT, upper case; with long names the host's name as made
    std::uint8_t attributes = 0;
    std::string contents;
    bool deleted = false;
    bool judged_deleted = false; ///< by a dry run: gone for the DOS services, still there
    std::vector<std::unique_ptr<SimEntry>> children; ///< a directory's entries
    /// With the case rules, a directory's names the run deleted (or judged deleted), each
    /// followed by a zero byte: its view names the rest as if they were there, and such a
    /// spelling reaches no case twin of it.
    hosted::DeletedNames deleted_names;
};

class SimFiles {
  public:
    SimFiles();

    // ---- What a test arranges and reads --------------------------------------------------

    /// Creates a file (its directories too) at a full path such as C:\OLD\A.TXT.
    void add_file(const std::string& path, const std::string& contents = "",
                  std::uint8_t attributes = 0);
    void add_directory(const std::string& path, std::uint8_t attributes = 0);
    bool exists(const std::string& path) const;
    /// The names in a directory, in directory order, deleted ones left out.
    std::vector<std::string> names_in(const std::string& directory) const;
    /// Sets a drive's current directory, without drive or leading backslash ("OLD\SUB").
    void set_current_directory(char drive, const std::string& directory);
    void set_current_drive(char drive) { current_drive_ = static_cast<std::uint8_t>(drive - 'A'); }
    /// Drive A: has no diskette in it (not ready) or a write-protected one.
    bool drive_a_not_ready = false;
    bool drive_a_write_protected = false;
    /// AH=47h fills its 64 bytes without an end where the current directory is longer, as
    /// DOSBox does (which keeps deeper directories than DOS); otherwise it is refused.
    bool full_directory_replies = false;
    /// Drive E: is a second mount of drive C: (as SUBST makes): its paths reach C:'s files,
    /// and the canonical name of either is on C:.
    bool drive_e_mounts_c = false;
    /// Bytes the character devices give when read (CON and AUX).
    std::map<std::string, std::string> device_input;
    /// A disk file that begins FF FE is read as its UTF-8 (a hosted machine's convention).
    bool utf16_lists = false;
    /// A hosted machine's long names: names are kept as made, seen as DOS names through the
    /// shared DOS view, and each component of a path judged as an 8.3 or a long name, in
    /// directory order. Set before the files are made.
    bool long_names = false;
    /// With long names, an 8.3 pattern read both ways, as the hosted machines read it (the
    /// host reading as wildcard_reading says); off, the DOS reading alone, as on DOS.
    bool host_wildcards = false;
    hosted::WildcardReading wildcard_reading = hosted::WildcardReading::posix;
    /// With long names, the hosted machines' rules of names and case for an exact name
    /// (its spelling, then its one case twin, then only an alias; a spelling deleted
    /// reaches no twin); off, an exact 8.3 component names what its DOS name is, as on DOS.
    bool case_rules = false;
    hosted::NameRules name_rules() const {
        return {&hosted::ascii_name_case(), wildcard_reading, host_wildcards};
    }
    /// The dry run: delete_file checks as before, then only marks the entry gone for the
    /// DOS services and keeps its path in judged_paths, relative to the drive's current
    /// directory when under it, else from the drive.
    bool dry_run = false;
    hosted::JudgedPaths judged_paths;
    /// How many handles DOS has left for the program.
    unsigned free_handles = 15;
    /// The device information set through AX=4401h, by handle.
    std::map<std::uint16_t, std::uint16_t> device_information_set;

    // ---- The DOS services ------------------------------------------------------------------

    Outcome<std::uint8_t> current_drive() const { return current_drive_; }
    Outcome<std::uint16_t> disk_free_space(std::uint8_t drive) const;
    /// DOS's 64 bytes, or with long names a longer buffer and up to 256 bytes.
    Status current_directory(std::uint8_t drive, std::span<char> buffer) const;
    /// AH=60h of a full path: the path on the drive it reaches, each component's trailing
    /// dots and blanks dropped, in upper case.
    bool canonical_name(const char* path, std::span<char, 128> buffer) const;
    void set_disk_transfer_address(FindRecord& record) { transfer_address_ = &record; }
    Status find_first(const char* specification, std::uint16_t attributes);
    Status find_next();
    Status delete_file(const char* path);
    Outcome<std::uint16_t> open_file(const char* path);
    Outcome<std::uint16_t> read_file(std::uint16_t handle, std::span<std::uint8_t> buffer);
    Status close_file(std::uint16_t handle);
    Outcome<std::uint16_t> device_information(std::uint16_t handle) const;
    Status set_device_information(std::uint16_t handle, std::uint16_t information);
    std::size_t open_handles() const { return handles_.size(); }
    /// The name of the last match as made, with long names.
    std::string_view found_name() const { return found_name_; }
    /// With long names: whether path names the file open on the handle. Handle 1, with or
    /// without long names: whether path names report_file.
    bool names_open_file(std::uint16_t handle, const char* path);
    /// The file standard output writes into, as a path resolve takes (C:\\W2\\REPORT.TXT),
    /// as a host knows the file of its redirected output; empty: none is known.
    std::string report_file;
    /// Whether the handle, of open_file or 1, is open on report_file, as the system file
    /// table would say.
    bool same_file_as_output(std::uint16_t handle);

    /// Why the last find first of an exact name found nothing where names are there (case
    /// twins, none spelt as asked), once; empty where none.
    std::string_view take_not_found_reason() {
        taken_reason_ = std::exchange(not_found_reason_, std::string());
        return taken_reason_;
    }

  private:
    struct Resolved {
        std::uint8_t drive = 0; ///< 0 for A:
        SimEntry* directory = nullptr;
        std::string last; ///< the last component, possibly empty
    };
    struct Search {
        SimEntry* directory;
        std::string pattern;
        std::uint16_t attributes;
        std::size_t next;
        /// With long names: the directory's DOS names when it started, and the pattern, or
        /// for an exact name the one entry it names (none: no match).
        std::shared_ptr<const hosted::DosView> view;
        std::shared_ptr<const hosted::ComponentPattern> long_pattern;
        const SimEntry* exact = nullptr;
    };
    struct OpenFile {
        SimEntry* file = nullptr; ///< null for a device
        std::string device;
        std::size_t position = 0;
        std::optional<std::string> transcoded; ///< what is read in place of a UTF-16LE file
    };

    SimEntry& root(std::uint8_t drive);
    /// The directory part of a full path and its last component; DOS error 3 when a
    /// directory on the way is missing. Empty components ('\\') are passed over; with DOS's
    /// names, as DOSBox does, a folder's trailing dots and blanks are dropped and a path of
    /// two leading separators is on the current drive.
    Outcome<Resolved> resolve(const std::string& given);
    SimEntry* find_entry(SimEntry& directory, const std::string& name) const;
    /// The host name an exact component names in a directory's view, with long names.
    std::optional<std::string_view> named_host(const SimEntry& directory,
                                               const hosted::DosView& view,
                                               const std::string& name) const;
    /// The DOS names of a directory's entries, with long names.
    std::shared_ptr<const hosted::DosView> view_of(const SimEntry& directory) const;
    SimEntry& make_path(const std::string& path, bool last_is_directory);
    std::optional<Status> drive_failure(std::uint8_t drive, bool writing) const;
    Status fill_from(Search& search);
    /// The path a dry run shows for a file that path (as the core gives it) names.
    std::string shown_path(const std::string& path, std::uint8_t drive) const;

    std::unique_ptr<SimEntry> drive_c_;
    std::unique_ptr<SimEntry> drive_a_;
    std::uint8_t current_drive_ = 2;
    std::string current_directory_[2]; ///< A: and C:
    FindRecord* transfer_address_ = nullptr;
    std::vector<Search> searches_;
    std::map<std::uint16_t, OpenFile> handles_;

    std::uint16_t next_handle_ = 5;
    std::string found_name_;
    mutable std::string not_found_reason_;
    std::string taken_reason_;
};

} // namespace tidyrun::sim
