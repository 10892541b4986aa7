// The calls a host gives the hosted file layer (platform/hosted/file_layer.hpp), and
// nothing else: open a directory, list it, look at a name, remove it, tell a file's
// identity, learn of others' changes, open a file for reading. Every DOS rule (paths, long
// names, views, searches, the delete checks, the dry run) is the layer's; a host only makes
// its system calls and says what they gave, failures as values.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/answer.hpp"
#include "platform/hosted/find_records.hpp"
#include "platform/hosted/kept_text.hpp"
#include "platform/hosted/long_names.hpp"

namespace tidyrun::hosted {

/// A directory a host opened, and what makes it that directory (none where the host cannot
/// tell: it is then its own, whatever path reached it).
template <class Place, class Identity>
struct OpenedDirectory {
    Place place;
    std::optional<Identity> identity;
};

/// What a name of a directory leads to (a link followed): whether it is a directory, and
/// what makes it that directory where the host can tell.
template <class Identity>
struct DirectoryAt {
    bool directory = false;
    std::optional<Identity> identity;
};

/// What a host learnt of others' changes since it last said, by the tokens the layer gave
/// its directories: names that arrived (each followed by a zero byte, with the volume's
/// short name of each in short_names, or nothing), directories whose view must be listed
/// again, directories removed, and whether paths may now lead elsewhere.
struct Learnt {
    struct Arrivals {
        std::uint32_t token = 0;
        std::string names;
        std::string short_names;
    };
    std::vector<Arrivals> arrivals;
    std::vector<std::uint32_t> stale;
    std::vector<std::uint32_t> gone;
    bool all_stale = false;
    bool paths_changed = false;

    bool empty() const {
        return arrivals.empty() && stale.empty() && gone.empty() && !all_stale && !paths_changed;
    }
    void clear() {
        arrivals.clear();
        stale.clear();
        gone.clear();
        all_stale = false;
        paths_changed = false;
    }
    /// The arrivals kept for a directory, made where there are none yet.
    Arrivals& arrivals_of(std::uint32_t token) {
        for (Arrivals& kept : arrivals)
            if (kept.token == token) return kept;
        arrivals.push_back({token, {}, {}});
        return arrivals.back();
    }
};

/// A path's readings: the text of the DOS path as the host reads it, and where the host
/// reads the list's bytes two ways (two code pages), the second, with the code pages for
/// the words that say both named something.
struct PathReadings {
    std::string_view first;
    std::string_view second; ///< empty where there is one reading
    unsigned first_code_page = 0;
    unsigned second_code_page = 0;
    std::string first_text; ///< where first is not the given text itself
    std::string second_text;
};

/// The calls of a host. Types: Place (what it keeps of an open directory), Identity
/// (what makes two names one file; ordered), Look (FindFields with the host's identity of
/// the entry, see EntryLook), Held (what a found entry keeps for its deletion: a handle, or
/// nothing), Changes (what a directory keeps to learn of others' changes), Handles (the
/// table of open_file's handles: hosted::OpenedHandles). Sizes: name_room, the bytes of the
/// longest host name and its zero. closes_places: whether directories are closed to make
/// room (descriptors are few); spelling_first: whether a name spelt as a host name is
/// looked at before its directory is read; dot_files_hidden: whether a name that begins
/// with a dot is hidden for that alone.
template <class C>
concept HostCalls =
    requires(C& calls, const C& const_calls, typename C::Place& place,
             const typename C::Place& const_place, typename C::Changes& changes,
             const KeptText<C::name_room>& name, typename C::Look& look, typename C::Held& held,
             std::string_view text, std::string& names, PathReadings& readings, Learnt& learnt,
             char drive, std::uint32_t token, std::uint16_t handle, bool& flag) {
        typename C::Identity;
        requires std::totally_ordered<typename C::Identity>;
        requires std::derived_from<typename C::Look, FindFields>;
        { C::name_room } -> std::convertible_to<std::size_t>;
        { C::closes_places } -> std::convertible_to<bool>;
        { C::spelling_first } -> std::convertible_to<bool>;
        { C::dot_files_hidden } -> std::convertible_to<bool>;

        // Drives and where the process works.
        { calls.current_drive() } -> std::same_as<Answer<char>>;
        { calls.drive_exists(drive) } -> std::same_as<bool>;
        /// The host names from the drive's root to its working directory.
        { calls.working_components(drive) } -> std::same_as<Answer<std::vector<std::string>>>;
        { calls.read_path(text, readings) } -> std::same_as<void>;
        { const_calls.name_rules() } -> std::same_as<const NameRules&>;
        { const_calls.is_device_name(text) } -> std::same_as<bool>;
        /// How a dry run shows a path: from the drive's root, each directory followed by
        /// the separator.
        { const_calls.shown_root(drive) } -> std::same_as<std::string>;
        { C::separator } -> std::convertible_to<char>;

        // Directories.
        {
            calls.open_root(drive)
        } -> std::same_as<Answer<OpenedDirectory<typename C::Place, typename C::Identity>>>;
        /// What a host name of the directory leads to: no directory where it is gone.
        {
            calls.directory_at(place, text)
        } -> std::same_as<Answer<DirectoryAt<typename C::Identity>>>;
        /// Opens it: path_not_found where it is gone or no directory.
        {
            calls.open_directory(place, text)
        } -> std::same_as<Answer<OpenedDirectory<typename C::Place, typename C::Identity>>>;
        { const_calls.is_open(const_place) } -> std::same_as<bool>;
        { calls.close(place) } -> std::same_as<void>;
        /// Opens a closed directory again by its name in its parent: false where that name now
        /// leads elsewhere.
        {
            calls.reopen(place, const_place, text, std::optional<typename C::Identity>{})
        } -> std::same_as<Answer<bool>>;
        /// Lists the names (but "." and ".."), each followed by a zero byte, and the volume's
        /// short name of each (or nothing where it gives none); flag: the directory is removed.
        { calls.list(place, changes, token, names, names, flag) } -> std::same_as<Checked>;
        /// What others changed: for a miss of a name spelt so (or a search, text empty).
        { calls.learn(place, changes, token, text, learnt) } -> std::same_as<Checked>;
        /// A name looked up in the directory's view, hit or miss.
        { calls.note_lookup(changes) } -> std::same_as<void>;
        { calls.forget_changes(changes) } -> std::same_as<void>;
        { calls.own_change(changes) } -> std::same_as<void>;

        // Entries.
        /// One look at an entry; true: it is not there.
        { calls.look(place, name, look) } -> std::same_as<Answer<bool>>;
        /// Removes the entry (a link, never its target), judged by its look; check_removal
        /// makes every check of it and removes nothing.
        { calls.remove(place, name, look, held) } -> std::same_as<Checked>;
        { calls.check_removal(place, name, look, held) } -> std::same_as<Checked>;
        {
            calls.identity_of(place, name, look, held)
        } -> std::same_as<std::optional<typename C::Identity>>;
        { calls.release(held) } -> std::same_as<void>;

        // Files opened for reading.
        { calls.open_file(place, name, look) } -> std::same_as<Answer<std::uint16_t>>;
        { calls.handles() } -> std::same_as<typename C::Handles&>;
        { calls.handles().identity(handle) } -> std::same_as<std::optional<typename C::Identity>>;
    };

} // namespace tidyrun::hosted
