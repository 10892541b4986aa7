// The directories of a hosted machine's drives as the file layer keeps them for the run:
// what the host keeps of each one open (its Place), its DosView, and the names the run
// deleted there, keyed by the directory's identity, so that a folder reached by two paths
// (a link, a junction, a second mount) is one directory with one view.
//
// A directory is read when a name in it is first needed; where the host looks at a name
// spelt as a host name first (spelling_first), not for such a name, which the long-name
// rules put first. Our own deletions only remove the name from its view (or, before it is
// read, from the names its first reading will name) and never make it be read again.
// Others' changes are the host's to learn (HostCalls::learn), on a miss and at a search's
// start, without a call per deletion; others' removals are met by the entry's look.
//
// The views together hold at most view_bytes, least recently used dropped first and read
// again when needed; where the host closes directories to make room (closes_places), at
// most open_directories are open. The root, the working directory and a directory with a
// search under way are never closed, and a directory with a search under way keeps its view.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.hpp" // TRY
#include "platform/hosted/answer.hpp"
#include "platform/hosted/deleted_names.hpp"
#include "platform/hosted/dos_paths.hpp"
#include "platform/hosted/dos_view.hpp"
#include "platform/hosted/exact_names.hpp"
#include "platform/hosted/host_calls.hpp"

namespace tidyrun::hosted {

template <HostCalls Calls>
struct Directory {
    typename Calls::Place place; ///< closed while another directory needed the room
    std::optional<typename Calls::Identity> identity;
    Directory* parent = nullptr; ///< whose entry it is; none for a root
    std::string host_name;       ///< its name there, by which it is reopened
    char drive = 'C';
    std::uint32_t token = 0; ///< by which the host names it when it learns of changes
    DosView view;
    bool listed = false;
    /// Names our deletions (or a dry run's judgements) removed, for the run: every reading
    /// of it names the rest as if these were still there, and a spelling of them reaches
    /// no case twin.
    DeletedNames deleted_names;
    /// Host names a dry run judged deleted: gone for every later look, whatever a later
    /// reading of the directory finds.
    std::unordered_set<std::string> judged_deleted;
    typename Calls::Changes changes;
    bool stale = false;  ///< others' changes were lost: read again at the next need
    bool gone = false;   ///< removed: no path leads to it any more
    bool pinned = false; ///< the roots and the working directories stay open
    /// Opened by itself (a working directory): its parent and name are learnt when a path
    /// from above first reaches it.
    bool above_unknown = false;
    unsigned searches = 0; ///< searches under way in it: neither closed nor dropped
    std::size_t view_bytes = 0;
    typename std::list<Directory*>::iterator open_place;
    typename std::list<Directory*>::iterator view_place;
    bool in_open_order = false;
    bool in_view_order = false;

    bool is_judged_deleted(std::string_view name) const {
        return !judged_deleted.empty() && judged_deleted.contains(std::string(name));
    }
};

template <HostCalls Calls>
class Directories {
  public:
    using Dir = Directory<Calls>;
    struct Limits {
        std::size_t open_directories = 64;
        std::size_t view_bytes = std::size_t{32} << 20;
    };
    /// What the layer has done, for tests and benchmarks to count.
    struct Counters {
        std::uint64_t directory_reads = 0; ///< listings of a directory's names
        std::size_t open_now = 0;          ///< directories the host holds open now
        std::uint64_t opened = 0;          ///< openings of a directory, reopenings too
        std::size_t view_bytes_now = 0;    ///< bytes the views hold now
    };

    Directories(Calls& calls, Limits limits) : calls_(calls), limits_(limits) {
        if (limits_.open_directories < 2) limits_.open_directories = 2;
    }
    Directories(const Directories&) = delete;
    Directories& operator=(const Directories&) = delete;

    /// The root of a drive (an upper-case letter): 3 when there is no such drive.
    Answer<Dir*> root(char drive) {
        auto known = roots_.find(drive);
        if (known != roots_.end()) return known->second;
        if (!calls_.drive_exists(drive)) return dos_failure(dos_error::path_not_found);
        make_room_for_place(nullptr);
        auto opened = TRY(calls_.open_root(drive));
        Dir& made = make(std::move(opened), nullptr, "", drive);
        made.pinned = true;
        roots_[drive] = &made;
        return &made;
    }
    /// The working directory of a drive, found once, and its path from the root (without
    /// drive and leading backslash) in names any path may give, and those names one by one:
    /// host names where they stand for themselves, else DOS names. The first call's
    /// failure is every later call's too.
    struct Working {
        Dir* directory = nullptr;
        std::string dos_path;
        std::vector<std::string> components;
    };
    const Answer<Working>& working(char drive) {
        // Asked at every entry: once read, the answer is what was kept.
        if (drive == last_working_drive_) return *last_working_;
        return working_slowly(drive);
    }

    /// The working directory's path in DOS names alone, for a caller that takes no long
    /// names: found once, where it is asked for.
    const Answer<std::string>& working_dos_path(char drive) {
        auto known = working_dos_paths_.find(drive);
        if (known != working_dos_paths_.end()) return known->second;
        Answer<std::string> path = [&]() -> Answer<std::string> {
            std::vector<std::string> host_path = TRY(calls_.working_components(drive));
            Working found = TRY(find_working(drive, std::move(host_path), false));
            return std::move(found.dos_path);
        }();
        return working_dos_paths_.emplace(drive, std::move(path)).first->second;
    }

    /// The directory that a host name of parent names (a link followed): 3 when the name
    /// is gone or no directory.
    Answer<Dir*> enter(Dir& parent, std::string_view host_name) {
        Place* parent_place = TRY(place(parent));
        DirectoryAt<typename Calls::Identity> at =
            TRY(calls_.directory_at(*parent_place, host_name));
        if (!at.directory) return dos_failure(dos_error::path_not_found);
        if (at.identity)
            if (Dir* known = known_by(*at.identity)) return placed(*known, parent, host_name);
        make_room_for_place(&parent);
        auto opened = TRY(calls_.open_directory(*parent_place, host_name));
        // What was opened counts, should the name have changed hands since the look.
        if (opened.identity)
            if (Dir* known = known_by(*opened.identity)) return placed(*known, parent, host_name);
        return &make(std::move(opened), &parent, host_name, parent.drive);
    }
    /// The directory that a component of a path names in parent under long names
    /// (DosView::reach): where the host looks at a spelling first and the parent is not
    /// read yet, first the one whose host name the component is byte for byte, so that
    /// the parent is read only when there is none. 3 when the name leads to no directory.
    Answer<Dir*> enter_by_component(Dir& parent, std::string_view component) {
        if (Calls::spelling_first && !parent.listed) {
            Answer<Dir*> entered = enter(parent, component);
            if (entered || entered.failure().status.is_critical() ||
                entered.failure().status.dos_error_code() != dos_error::path_not_found)
                return entered;
        }
        std::optional<std::string_view> host_name = TRY(host_name_of(parent, component));
        if (!host_name) return dos_failure(dos_error::path_not_found);
        return enter(parent, std::string(*host_name));
    }
    /// What the host keeps of the directory open, opened again when it was closed (3 when
    /// its name now leads elsewhere).
    using Place = typename Calls::Place;
    [[gnu::always_inline]] Answer<Place*> place(Dir& directory) {
        // Most calls are for the directory used last, open and first in both orders.
        if (!Calls::closes_places || (calls_.is_open(directory.place) && is_latest(directory)))
            return &directory.place;
        return place_slowly(directory);
    }

    /// The host name an exact component names (DosView::reach), or none: a spelling the
    /// run deleted here reaches no case twin of it. A miss learns of others' changes first.
    /// The text is valid until the view next changes.
    Answer<std::optional<std::string_view>> host_name_of(Dir& directory,
                                                         std::string_view component) {
        return name_of(directory, component, true);
    }
    /// The DOS name of a host name, or none; as host_name_of. A directory not read yet is
    /// not read for an upper-case 8.3 host name, which is its own DOS name.
    Answer<std::optional<std::string_view>> dos_name_of(Dir& directory,
                                                        std::string_view host_name) {
        return name_of(directory, host_name, false);
    }
    /// The view a search starts to walk, others' changes learnt.
    Answer<const DosView*> view_for_search(Dir& directory) {
        bool changed = false;
        calls_.note_lookup(directory.changes);
        TRY(learn_changes(directory, {}, changed));
        touch(directory);
        return &directory.view;
    }
    /// Takes a name out of the view: found gone.
    void forget(Dir& directory, std::string_view host_name) {
        // A directory not read yet is read with its deleted names, and others' removals
        // are met by the look.
        if (directory.listed) directory.view.remove(host_name);
    }
    /// Before our own deletion in the directory, what the host would know of it first.
    [[gnu::always_inline]] void deleting(Dir& directory, Place& place) {
        if constexpr (requires { calls_.before_own_change(place, directory.changes, 0u); })
            if (directory.listed)
                calls_.before_own_change(place, directory.changes, directory.token);
    }
    /// Takes a name out of the view for good: deleted by us.
    void deleted(Dir& directory, std::string_view host_name) {
        directory.deleted_names.add(host_name);
        forget(directory, host_name);
        calls_.own_change(directory.changes);
    }
    /// A dry run's judgement that the name is deleted: gone as after deleted().
    void judged(Dir& directory, std::string_view host_name) {
        directory.judged_deleted.emplace(host_name);
        directory.deleted_names.add(host_name);
        forget(directory, host_name);
    }
    /// Why the last lookup of an exact name found nothing where names are there (case
    /// twins, none spelt as asked; the host's own words), once; empty where none.
    std::string_view take_not_found_reason() {
        taken_reason_ = std::exchange(not_found_reason_, std::string());
        return taken_reason_;
    }
    void forget_not_found_reason() {
        if (!not_found_reason_.empty()) not_found_reason_.clear();
    }
    std::string& not_found_reason() { return not_found_reason_; }

    void search_starts(Dir& directory) { ++directory.searches; }
    void search_ends(Dir& directory) { --directory.searches; }
    /// Whether a directory was moved or removed since the last call: what paths lead
    /// where may have changed.
    bool take_paths_changed() { return std::exchange(paths_changed_, false); }

    const Counters& counters() const { return counters_; }

  private:
    Dir* known_by(const typename Calls::Identity& identity) {
        auto known = by_identity_.find(identity);
        if (known == by_identity_.end() || known->second->gone) return nullptr;
        touch(*known->second);
        return known->second;
    }

    Dir& make(OpenedDirectory<Place, typename Calls::Identity> opened, Dir* parent,
              std::string_view host_name, char drive) {
        Dir& made = directories_.emplace_back();
        made.place = std::move(opened.place);
        made.identity = opened.identity;
        made.parent = parent;
        made.host_name = host_name;
        made.drive = drive;
        made.token = static_cast<std::uint32_t>(directories_.size() - 1);
        if (made.identity) by_identity_[*made.identity] = &made;
        ++counters_.open_now;
        ++counters_.opened;
        touch(made);
        return made;
    }

    const Answer<Working>& working_slowly(char drive) {
        auto known = working_.find(drive);
        if (known == working_.end()) known = working_.emplace(drive, find_working(drive)).first;
        last_working_drive_ = drive;
        last_working_ = &known->second;
        return known->second;
    }
    /// Whether a host name can stand for itself in the working directory's path: where the
    /// host looks at a spelling first, a long name any path takes as it is (printable ASCII
    /// that DOS allows, no blank, no trailing dot), which a directory read would not change.
    static bool stands_for_itself(std::string_view host_name) {
        if (!Calls::spelling_first || host_name.empty() || host_name.size() > 64 ||
            host_name.back() == '.')
            return false;
        for (char c : host_name) {
            auto byte = static_cast<unsigned char>(c);
            if (byte <= ' ' || byte >= 0x7F ||
                (byte != '.' && !dos_names::is_allowed_character(byte)))
                return false;
        }
        return true;
    }
    /// The working directory by its host names where each stands for itself (no directory
    /// read for them), else by DOS names; by DOS names too where the host names do not fit
    /// the longest current directory and the DOS names might.
    Answer<Working> find_working(char drive) {
        std::vector<std::string> host_path = TRY(calls_.working_components(drive));
        Answer<Working> kept = find_working(drive, host_path, true);
        if (kept && kept.value().dos_path.size() > long_current_directory_room)
            return find_working(drive, host_path, false);
        return kept;
    }
    /// A directory opened by itself, reached from above by its own names (not through a
    /// link): its parent and name from now on.
    Dir* placed(Dir& known, Dir& parent, std::string_view host_name) {
        if (!known.above_unknown) return &known;
        auto own = own_paths_.find(&known);
        if (own == own_paths_.end() || own->second.empty() || own->second.back() != host_name)
            return &known;
        std::size_t depth = own->second.size() - 1;
        const Dir* at = &parent;
        for (; depth > 0 && at != nullptr && at->parent != nullptr; --depth, at = at->parent)
            if (at->host_name != own->second[depth - 1]) return &known;
        if (depth != 0 || at == nullptr || at->parent != nullptr) return &known;
        known.parent = &parent;
        known.host_name = host_name;
        known.above_unknown = false;
        own_paths_.erase(own);
        return &known;
    }
    /// Where the host opens its working directory by itself and every name on the way
    /// stands for itself, that directory alone: no directory above it is opened.
    Answer<std::optional<Working>> working_by_itself(char drive,
                                                     const std::vector<std::string>& host_path) {
        if constexpr (requires { calls_.open_working(drive); }) {
            if (host_path.empty()) return std::optional<Working>();
            Working found;
            for (const std::string& host_name : host_path) {
                if (!stands_for_itself(host_name)) return std::optional<Working>();
                found.components.emplace_back(host_name);
                if (!found.dos_path.empty()) found.dos_path.push_back('\\');
                found.dos_path.append(host_name);
            }
            make_room_for_place(nullptr);
            auto opened = TRY(calls_.open_working(drive));
            Dir* known = opened.identity ? known_by(*opened.identity) : nullptr;
            if (known == nullptr) {
                known = &make(std::move(opened), nullptr, host_path.back(), drive);
                known->above_unknown = true;
                own_paths_[known] = host_path;
            }
            known->pinned = true;
            found.directory = known;
            return std::optional<Working>(std::move(found));
        } else {
            return std::optional<Working>();
        }
    }
    Answer<Working> find_working(char drive, std::vector<std::string> host_path, bool host_names) {
        if (host_names) {
            std::optional<Working> alone = TRY(working_by_itself(drive, host_path));
            if (alone) return std::move(*alone);
        }
        Working found;
        found.directory = TRY(root(drive));
        for (std::string& host_name : host_path) {
            if (host_names && stands_for_itself(host_name)) {
                found.components.emplace_back(host_name);
                if (!found.dos_path.empty()) found.dos_path.push_back('\\');
                found.dos_path.append(host_name);
                found.directory = TRY(enter(*found.directory, host_name));
                continue;
            }
            if (!Calls::spelling_first) {
                // The host's own spelling of the name, which its working path need not keep.
                std::optional<std::string_view> spelt =
                    TRY(host_name_of(*found.directory, host_name));
                if (!spelt) return dos_failure(dos_error::path_not_found);
                host_name.assign(*spelt);
            }
            std::optional<std::string_view> dos_name =
                TRY(dos_name_of(*found.directory, host_name));
            if (!dos_name) return dos_failure(dos_error::path_not_found);
            found.components.emplace_back(*dos_name);
            if (!found.dos_path.empty()) found.dos_path.push_back('\\');
            found.dos_path.append(*dos_name);
            found.directory = TRY(enter(*found.directory, host_name));
        }
        found.directory->pinned = true;
        return found;
    }

    Answer<Place*> place_slowly(Dir& directory) {
        if (calls_.is_open(directory.place)) {
            touch(directory);
            return &directory.place;
        }
        Place* parent_place = TRY(place(*directory.parent));
        make_room_for_place(directory.parent);
        bool same = TRY(
            calls_.reopen(directory.place, *parent_place, directory.host_name, directory.identity));
        if (!same) {
            // Another directory has taken the name: the one we knew is gone.
            mark_gone(directory);
            return dos_failure(dos_error::path_not_found);
        }
        ++counters_.open_now;
        ++counters_.opened;
        touch(directory);
        return &directory.place;
    }

    void touch(Dir& directory) {
        if (is_latest(directory)) return;
        if (calls_.is_open(directory.place)) {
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
    bool is_latest(const Dir& directory) const {
        return directory.in_open_order && open_order_.front() == &directory &&
               (!directory.in_view_order || view_order_.front() == &directory);
    }
    /// Closes the least recently used directory that may be closed, keep's aside, when the
    /// limit is reached.
    void make_room_for_place(const Dir* keep) {
        if (!Calls::closes_places || counters_.open_now < limits_.open_directories) return;
        // From the least recently used end; what may not be closed is passed over.
        for (auto at = open_order_.end(); at != open_order_.begin();) {
            --at;
            Dir& candidate = **at;
            if (candidate.pinned || candidate.searches > 0 || &candidate == keep) continue;
            calls_.close(candidate.place);
            open_order_.erase(at);
            candidate.in_open_order = false;
            --counters_.open_now;
            return;
        }
    }

    Checked list(Dir& directory) {
        Place* place = TRY(this->place(directory));
        std::string names;
        std::string short_names;
        bool removed = false;
        TRY(calls_.list(*place, directory.changes, directory.token, names, short_names, removed));
        counters_.view_bytes_now -= directory.view_bytes;
        if (!directory.listed) directory.view.set_name_case(*calls_.name_rules().name_case);
        // Named as if the run had deleted nothing, so that no alias moves to another file.
        if (!directory.deleted_names.empty())
            directory.view.update(std::move(names), directory.deleted_names.all(), short_names);
        else
            directory.view.update_with_short_names(std::move(names), short_names);
        directory.listed = true;
        directory.stale = false;
        if (removed) mark_gone(directory);
        ++counters_.directory_reads;
        if (!directory.in_view_order) {
            view_order_.push_front(&directory);
            directory.view_place = view_order_.begin();
            directory.in_view_order = true;
        }
        account_view(directory);
        return done;
    }

    template <class Change>
    void account_change(Change&& change, Dir& directory) {
        change();
        counters_.view_bytes_now -= directory.view_bytes;
        directory.view_bytes = directory.view.footprint();
        counters_.view_bytes_now += directory.view_bytes;
    }
    void account_view(Dir& directory) {
        account_change([] {}, directory);
        touch(directory);
        for (auto at = view_order_.end();
             counters_.view_bytes_now > limits_.view_bytes && at != view_order_.begin();) {
            --at;
            Dir& candidate = **at;
            if (&candidate == &directory || candidate.searches > 0) continue;
            auto next = std::next(at);
            drop_view(candidate);
            at = next;
        }
    }
    void drop_view(Dir& directory) {
        counters_.view_bytes_now -= directory.view_bytes;
        directory.view_bytes = 0;
        directory.view.forget_all();
        directory.listed = false;
        if (directory.in_view_order) {
            view_order_.erase(directory.view_place);
            directory.in_view_order = false;
        }
        // Read again when needed, and its changes learnt again from then.
        calls_.forget_changes(directory.changes);
    }
    void mark_gone(Dir& directory) {
        if (directory.gone) return;
        directory.gone = true;
        paths_changed_ = true;
        if (!directory.identity) return;
        auto known = by_identity_.find(*directory.identity);
        if (known != by_identity_.end() && known->second == &directory) by_identity_.erase(known);
    }

    /// What the host learnt, applied: names added to the views read, directories marked.
    /// changed: the directory asked about was added to.
    void apply(Dir& asked, bool& changed) {
        if (learnt_.paths_changed) paths_changed_ = true;
        if (learnt_.all_stale)
            for (Dir& directory : directories_) directory.stale = true;
        for (std::uint32_t token : learnt_.stale) directories_[token].stale = true;
        for (std::uint32_t token : learnt_.gone) mark_gone(directories_[token]);
        for (Learnt::Arrivals& arrived : learnt_.arrivals) {
            Dir& directory = directories_[arrived.token];
            if (!directory.listed || directory.stale) continue;
            account_change(
                [&] {
                    directory.view.add_with_short_names(std::move(arrived.names),
                                                        arrived.short_names);
                },
                directory);
            account_view(directory);
            if (&directory == &asked) changed = true;
        }
        learnt_.clear();
    }
    /// On a miss of spelt (a search: empty), what others changed; the directory read again
    /// where the host lost track of it. changed: read again or added to.
    Checked learn_changes(Dir& directory, std::string_view spelt, bool& changed) {
        changed = false;
        if (!directory.listed) {
            TRY(list(directory));
            changed = true;
            return done;
        }
        Place* place = TRY(this->place(directory));
        TRY(calls_.learn(*place, directory.changes, directory.token, spelt, learnt_));
        if (!learnt_.empty()) apply(directory, changed);
        if (directory.stale) {
            TRY(list(directory));
            changed = true;
        }
        return done;
    }

    Answer<std::optional<std::string_view>> name_of(Dir& directory, std::string_view name,
                                                    bool by_dos) {
        if (!directory.listed && !by_dos && is_canonical_name(name))
            return std::optional<std::string_view>(name);
        // A view read for this lookup is as new as a learning could make it.
        bool just_read = !directory.listed;
        if (just_read) TRY(list(directory));
        touch(directory);
        calls_.note_lookup(directory.changes);
        auto look_up = [&]() -> std::optional<std::string_view> {
            if (!by_dos) return directory.view.dos_name(name);
            return reach_exact(directory.view, directory.deleted_names, name, not_found_reason_);
        };
        std::optional<std::string_view> result = look_up();
        if (!result && !just_read) {
            bool changed = false;
            TRY(learn_changes(directory, name, changed));
            if (changed) result = look_up();
        }
        return result;
    }

    Calls& calls_;
    Limits limits_;
    Counters counters_;
    std::deque<Dir> directories_; ///< never shrinks during the run: others point in
    std::map<typename Calls::Identity, Dir*> by_identity_;
    std::map<char, Dir*> roots_;
    /// The host path of each directory opened by itself, until a path from above reaches it.
    std::map<const Dir*, std::vector<std::string>> own_paths_;
    std::map<char, Answer<Working>> working_;
    std::map<char, Answer<std::string>> working_dos_paths_;
    char last_working_drive_ = 0;
    const Answer<Working>* last_working_ = nullptr;
    std::list<Dir*> open_order_; ///< most recently used first
    std::list<Dir*> view_order_;
    Learnt learnt_;
    bool paths_changed_ = false;
    std::string not_found_reason_;
    std::string taken_reason_;
};

} // namespace tidyrun::hosted
