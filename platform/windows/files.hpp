// The Windows host under the hosted file layer: its calls (HostCalls) on Windows's drives
// as DOS's drives, over the W calls. A directory is its host path "\\?\X:\A\B\"; its names
// come from FindFirstFileExW with the volume's short names, held as UTF-8. Paths are read
// as Win32 reads them (paths.hpp): repeated separators as one, trailing dots and blanks
// dropped, device names never files; a path's bytes that are not UTF-8 are read in the
// console's OEM code page and, where that reads otherwise, in the ANSI one.
//
// Others' changes are learnt without a call per deletion: an exact name the view lacks
// gets one look at the host name it spells, added when it is there; a pattern lists its
// directory again when the directory's last-write time moved since it was noted, the time
// being noted anew at the first search after our own deletions moved it.
//
// A deletion opens the entry the search found without following a link, checks on that
// handle that it is no directory, not read-only, not the open list file nor this program,
// and deletes through it, so a file swapped in after the search cannot be deleted in its
// place. Under Wine, which follows a Unix symbolic link whatever the open asks, the
// handle must hold the entry itself (a link is refused, never its target deleted), and a
// read-only mount is known at the open: no question is asked after a deletion, so none
// costs a read of the folder. A dry run there passes over a link to a file it judged
// deleted, as the run finds that link gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/answer.hpp"
#include "platform/hosted/file_layer.hpp"
#include "platform/hosted/find_records.hpp"
#include "platform/hosted/host_calls.hpp"
#include "platform/hosted/kept_text.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/windows/errors.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/name_case.hpp"
#include "platform/windows/paths.hpp"

namespace tidyrun::windows {

using hosted::Answer;
using hosted::Checked;

/// The failure of a Win32 call, through the one error table.
[[gnu::cold]] inline hosted::HostFailure failed(std::uint32_t error,
                                                bool character_device = false) {
    return failure_from_windows_error(error, character_device);
}

class WindowsCalls {
  public:
    using Identity = FileIdentity;
    /// A name of 255 UTF-16 units is at most 765 bytes of UTF-8.
    static constexpr std::size_t name_room = 766;
    static constexpr bool closes_places = false;
    static constexpr bool spelling_first = false;
    static constexpr bool dot_files_hidden = false;
    static constexpr char separator = '\\';
    using Name = hosted::KeptText<name_room>;

    struct Place {
        std::wstring path; ///< "\\?\X:\A\B\", the host path with its separator
        /// Found at its first deletion: its volume's serial, and under Wine the path a
        /// handle of it gives, with its separator (links on the way resolved), empty where
        /// Windows gives none.
        bool known = false;
        std::optional<std::uint32_t> volume;
        std::wstring reached;
    };
    /// One look at an entry: a link (a symbolic link or mount point) is looked through to
    /// what it leads to, as on Linux, and one that leads nowhere is an ordinary file.
    struct Look : hosted::FindFields {};
    /// The entry opened for its deletion, once: the handle, or the error of the open.
    struct Held {
        void* handle = nullptr;
        bool tried = false;
        std::uint32_t open_error = 0;
        bool write_protected = false;         ///< under Wine: opened, but on a read-only mount
        std::optional<FileIdentity> identity; ///< of what the handle holds, once asked
    };
    struct Changes {
        std::uint64_t noted_write_time = 0; ///< the last-write time when last noted
        bool own_changes = false;           ///< deletions of ours since it was noted
    };
    using Handles = WindowsHandles;
    using Opened = hosted::OpenedDirectory<Place, Identity>;

    WindowsCalls() = default;
    WindowsCalls(const WindowsCalls&) = delete;
    WindowsCalls& operator=(const WindowsCalls&) = delete;

    /// The drive of the process's current directory; 0Fh when that is no drive (a network
    /// path).
    Answer<char> current_drive();
    bool drive_exists(char drive);
    /// The drive's own current directory: the process's for its drive, else the one Windows
    /// keeps for each drive.
    Answer<std::vector<std::string>> working_components(char drive);
    void read_path(std::string_view given, hosted::PathReadings& readings);
    /// cmd's reading of wildcards, and the file system's case (windows_name_case, unless
    /// set_name_case gives another).
    const hosted::NameRules& name_rules() const { return rules_; }
    void set_name_case(const hosted::NameCase& name_case) { rules_.name_case = &name_case; }
    bool is_device_name(std::string_view name) const { return windows::is_device_name(name); }
    std::string shown_root(char drive) const { return std::string{drive, ':', '\\'}; }

    Answer<Opened> open_root(char drive);
    Answer<hosted::DirectoryAt<Identity>> directory_at(Place& parent, std::string_view host_name);
    Answer<Opened> open_directory(Place& parent, std::string_view host_name);
    bool is_open(const Place&) const { return true; }
    void close(Place&) {}
    Answer<bool> reopen(Place&, const Place&, std::string_view, std::optional<Identity>) {
        return true;
    }
    Checked list(Place& place, Changes& changes, std::uint32_t token, std::string& names,
                 std::string& short_names, bool& removed);
    Checked learn(Place& place, Changes& changes, std::uint32_t token, std::string_view spelt,
                  hosted::Learnt& learnt);
    void note_lookup(Changes&) {}
    void forget_changes(Changes&) {}
    void own_change(Changes& changes) { changes.own_changes = true; }

    Answer<bool> look(Place& place, const Name& host_name, Look& look);
    /// Through the handle the entry was opened by for it; a read-only mount under Wine:
    /// the write-protected critical error.
    Checked remove(Place& place, const Name& host_name, const Look& look, Held& held);
    /// Every check of remove, the open for deletion included, which asks Windows whether
    /// the user may delete the file.
    Checked check_removal(Place& place, const Name& host_name, const Look& look, Held& held);
    /// A dry run's question of an entry it looks at: whether it is a Unix symbolic link to
    /// a file the dry run judged deleted. Under Wine the run finds such a link gone: once
    /// its target is deleted it leads nowhere, and Wine shows it to no Windows program.
    bool leads_to_a_judged_file(Place& place, const Name& host_name);
    std::optional<Identity> identity_of(Place& place, const Name& host_name, const Look& look,
                                        Held& held);
    void release(Held& held);

    /// Shared for reading and deletion, so that a second name of the file can be opened
    /// and recognised.
    Answer<std::uint16_t> open_file(Place& place, const Name& host_name, const Look& look);
    Handles& handles() { return handles_; }

  private:
    /// Opens the entry for its deletion, once: the entry itself, a link included, never
    /// what a link leads to.
    void open_for_deletion(const Place& place, const Name& host_name, Held& held);
    /// The checks on the handle of what would be deleted: no directory, not read-only, not
    /// the open list file nor this program, on a mount that keeps the deletion, and under
    /// Wine no Unix symbolic link (whose target the handle holds).
    Checked check_held(Place& place, const Name& host_name, Held& held);
    /// What is known of a directory once: see Place.
    void know_directory(Place& place);
    /// The identity of what the handle holds: the directory's volume and the file's index.
    std::optional<FileIdentity> held_identity(Place& place, Held& held);
    /// Whether what the handle holds is the entry of that name in the directory, by the
    /// paths Windows gives of both: not so for a Unix symbolic link under Wine.
    bool reaches_its_entry(Place& place, const Name& host_name, void* handle);

    hosted::NameRules rules_{&windows_name_case(), hosted::WildcardReading::windows, true};
    WindowsHandles handles_;
    std::uint32_t drives_seen_ = 0; ///< a bit for each drive found to exist, A: the lowest
    /// Under Wine, the paths Wine gives of the entries a dry run judged deleted.
    std::set<std::wstring> judged_;
};

/// Windows's drives as DOS sees them: their DOS file services.
class WindowsFiles : public hosted::FileLayer<WindowsCalls> {
  public:
    using FileLayer::FileLayer;
};

} // namespace tidyrun::windows
