// The DOS file services of a hosted machine, written once over a host's calls (HostCalls):
// current drive and directory, free space, find first and next, delete, open by name, and
// the questions of the dry run and the open-file check. Failures come back as values
// (Answer); the machine turns the one it was asked for into its outcome and extended error.
//
// Paths come as the core gives them, in DOS names or host names under the long-name rules
// (long_names), as the host reads them (HostCalls::read_path: where it reads a list's bytes
// two ways, the first reading that names anything, and nothing where both name something
// and not one file). Each component is judged under long names; a path's directory is found
// from the last ones used, else walked from the working directory when the path lies under
// it, else from its drive's root.
//
// Each match gets one look, which the open-file check and the deletion of that entry then
// use: no second look. The core names a match by its host name (found_name); the record's
// name field holds the DOS name of a pattern's match, and an exact name as given, in upper
// case, cut to 12 bytes. An 8.3 pattern walks only the names that begin with its literal
// leading characters, a long one every name, in DOS-name order, undisturbed by deletions
// made meanwhile.
//
// A deletion is judged by the entry's look (a directory: 2; read-only: 5, even for root)
// and then the host's own checks on what it removes; the dry run makes every check and
// deletes nothing, but judges the entry deleted (gone for every later search and name) and
// keeps the host path it shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_words.hpp"
#include "base/result.hpp" // TRY
#include "platform/hosted/answer.hpp"
#include "platform/hosted/directories.hpp"
#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/dos_paths.hpp"
#include "platform/hosted/find_records.hpp"
#include "platform/hosted/host_calls.hpp"
#include "platform/hosted/judged_paths.hpp"
#include "platform/hosted/kept_text.hpp"
#include "platform/hosted/path_cache.hpp"
#include "platform/machine.hpp"

namespace tidyrun::hosted {

template <HostCalls Calls>
class FileLayer {
  public:
    using Dir = Directory<Calls>;
    using Options = typename Directories<Calls>::Limits;
    using Name = KeptText<Calls::name_room>;
    /// Room for the longest directory part of a path, 259 bytes, a host name and the zero.
    using FoundPath = KeptText<260 + Calls::name_room>;
    /// What the layer has done, for tests and benchmarks to count.
    struct Counters {
        std::uint64_t directory_reads = 0; ///< listings of a directory's names
        std::uint64_t entry_looks = 0;     ///< looks at one entry
        std::size_t open_directories = 0;  ///< directories held open now
        std::size_t view_bytes = 0;        ///< bytes the views hold now
        std::uint64_t directory_opens = 0; ///< openings of a directory, reopenings too
    };

    /// Makes no system call: the first file service opens what the layer needs.
    template <class... HostArguments>
    explicit FileLayer(Options options, HostArguments&&... host)
        : calls_(std::forward<HostArguments>(host)...), directories_(calls_, options) {}
    FileLayer() : FileLayer(Options{}) {}
    ~FileLayer() { forget_found(); }
    FileLayer(const FileLayer&) = delete;
    FileLayer& operator=(const FileLayer&) = delete;

    Calls& calls() { return calls_; }

    /// AH=19h: the drive of the working directory; 0Fh where it is on none.
    Answer<std::uint8_t> current_drive() {
        char drive = TRY(calls_.current_drive());
        return static_cast<std::uint8_t>(drive - 'A');
    }
    /// AH=36h: FFFFh for a drive that does not exist. Only AX is given back, and the core
    /// uses it only to learn that the drive exists: sectors per cluster for 4 KiB clusters.
    Answer<std::uint16_t> disk_free_space(std::uint8_t drive) {
        Answer<char> letter = drive_letter(drive);
        if (!letter || !calls_.drive_exists(letter.value())) return std::uint16_t{0xFFFF};
        return std::uint16_t{8};
    }
    /// AH=47h: the drive's working directory from its root, without drive and leading
    /// backslash, found once: in DOS names for DOS's 64-byte buffer, and for a longer one in
    /// the names the working directory is kept by (host names that stand for themselves);
    /// 0Fh when it does not fit (63 characters, 256 in a longer buffer), cannot be found or
    /// the drive does not exist.
    Checked current_directory(std::uint8_t drive, std::span<char> buffer) {
        Answer<char> letter = drive_letter(drive);
        if (!letter || !calls_.drive_exists(letter.value()))
            return dos_failure(dos_error::invalid_drive);
        const auto& home = directories_.working(letter.value());
        if (!home) return dos_failure(dos_error::invalid_drive);
        // DOS's own buffer takes DOS names alone; a longer one, long names as they stand.
        std::string_view path = home.value().dos_path;
        if (buffer.size() <= 64) {
            const Answer<std::string>& dos_path = directories_.working_dos_path(letter.value());
            if (!dos_path) return dos_failure(dos_error::invalid_drive);
            path = dos_path.value();
        }
        if (!give_current_directory(path, buffer)) return dos_failure(dos_error::invalid_drive);
        return done;
    }
    /// AH=1Ah.
    void set_disk_transfer_address(FindRecord& record) { slots_.set_transfer_address(record); }
    /// AH=4Eh: the first match, in DOS-name order, of a DOS path (either separator; the
    /// wildcards only in the last component) under the attribute mask: hidden, system and
    /// directory entries only where the mask has their bits. No match: 18; a missing
    /// directory or drive, a network path: 3.
    Checked find_first(const char* specification, std::uint16_t attributes) {
        forget_found();
        directories_.forget_not_found_reason();
        Search& search = start();
        std::string_view given(specification);
        calls_.read_path(given, readings_);
        if (readings_.second.empty())
            return find_reading(search, readings_.first, given, attributes);
        return find_either_reading(search, given, attributes);
    }
    /// AH=4Fh: the next match after the one the record holds; 18 at the end, or for a
    /// record that holds no search of this layer.
    Checked find_next() {
        forget_found();
        Search* search = slots_.resumed();
        if (search == nullptr || search->done) return dos_failure(dos_error::no_more_files);
        return advance(*search);
    }
    /// The host name of the last match, by which the core deletes it.
    std::string_view found_name() const { return found_.host_name.view(); }
    /// AH=41h: the entry the last search found when path names it as the core does, else
    /// the one path names; see the top of this file. A directory or a missing name: 2; a
    /// missing directory: 3.
    [[gnu::always_inline]] Checked delete_file(const char* path) {
        // A look serves one deletion.
        if (!found(path)) {
            forget_found();
            directories_.forget_not_found_reason();
            TRY(locate_exact(path, found_));
        }
        Checked deleted = delete_entry(found_, path);
        forget_found();
        return deleted;
    }
    /// AH=3Dh, read access only (else 0Ch). A directory: 5. A name that is there but opens
    /// as missing (a dangling link) leaves that as the not-found reason.
    Answer<std::uint16_t> open_file(const char* path, std::uint8_t access_mode) {
        if ((access_mode & 0x07) != 0) return dos_failure(dos_error::invalid_access_code);
        FoundEntry entry;
        Checked located = locate_exact(path, entry);
        calls_.release(entry.held);
        TRY(located);
        if (entry.look.attributes & attribute::directory)
            return dos_failure(dos_error::access_denied);
        typename Calls::Place* place = TRY(directories_.place(*entry.directory));
        Answer<std::uint16_t> opened = calls_.open_file(*place, entry.host_name, entry.look);
        // The name is there, yet the open finds nothing: a link that leads nowhere.
        if (!opened && !opened.failure().status.is_critical() &&
            opened.failure().status.dos_error_code() == dos_error::file_not_found)
            directories_.not_found_reason().assign("is a dangling link");
        return opened;
    }
    /// AH=3Fh, AH=3Eh, AX=4400h, AX=4401h on the handles of open_file.
    typename Calls::Handles& handles() { return calls_.handles(); }
    /// Whether the DOS path names the file open on a handle of open_file by its identity
    /// (the same name, a hard link, a path through a linked directory). The entry the last
    /// search found is judged by that search's look; any other is looked at here and kept
    /// for its deletion (when its path fits, see FoundPath). False for a handle that is
    /// not open_file's or a path that names nothing.
    bool names_open_file(std::uint16_t handle, const char* dos_path) {
        std::optional<typename Calls::Identity> open = calls_.handles().identity(handle);
        if (!open) return false;
        if (!found(dos_path)) {
            forget_found();
            // A question, not a DOS call: its failure is nobody's extended error.
            if (!locate_exact(dos_path, found_)) {
                forget_found();
                return false;
            }
        }
        Answer<typename Calls::Place*> place = directories_.place(*found_.directory);
        if (!place) return false;
        std::optional<typename Calls::Identity> named =
            calls_.identity_of(*place.value(), found_.host_name, found_.look, found_.held);
        return named && *named == *open;
    }
    /// Why the last find first or delete of an exact name found nothing where names are
    /// there (case twins, none spelt as asked, the host's own reasons), once; empty where
    /// none.
    std::string_view take_not_found_reason() { return directories_.take_not_found_reason(); }

    /// The dry run from now on: see the top of this file.
    void start_dry_run() { dry_run_ = true; }
    JudgedPaths& judged_paths() { return judged_paths_; }

    Counters counters() const {
        const auto& directories = directories_.counters();
        return Counters{directories.directory_reads, looks_, directories.open_now,
                        directories.view_bytes_now, directories.opened};
    }

  private:
    using Search = PatternSearch<Dir>;
    /// An entry and the look it got, with the path by which the core names it next: the
    /// file specification's text before its last component, then the host name. A path
    /// longer than FoundPath is not kept: its entry is then not valid, and looked at again.
    struct FoundEntry {
        Dir* directory = nullptr;
        Name host_name;
        typename Calls::Look look;
        FoundPath path;
        bool valid = false;
        typename Calls::Held held{};
    };

    Answer<char> drive_letter(std::uint8_t drive) {
        if (drive == 0) return calls_.current_drive();
        if (drive > 26) return dos_failure(dos_error::invalid_drive);
        return static_cast<char>('A' + drive - 1);
    }

    /// The entry last found or checked, when path names it as the core does.
    bool found(const char* path) const {
        return found_.valid && std::strcmp(found_.path.c_str(), path) == 0;
    }
    void forget_found() {
        found_.valid = false;
        calls_.release(found_.held);
    }

    // ---- Paths ---------------------------------------------------------------------------

    /// The directory a path's text before its last component names, where that last
    /// component starts and whether it holds a wildcard.
    Answer<Dir*> directory_of(std::string_view path, LastComponent& last_component) {
        last_component = last_component_of(path);
        std::size_t& last_at = last_component.at;
        std::string_view directory_text = path.substr(0, last_at);
        std::string_view last = path.substr(last_at);
        if (directories_.take_paths_changed()) paths_.clear();
        bool dotted = last == "." || last == "..";
        if (!dotted) {
            // A directory closed to make room is opened again here: one whose name leads
            // elsewhere since sends the path through the full walk instead.
            if (Dir* known = paths_.find(directory_text); known != nullptr && !known->gone) {
                Answer<typename Calls::Place*> open = directories_.place(*known);
                if (open) return known;
                if (open.failure().status.is_critical()) return open.failure();
            }
        }

        char drive = 0;
        std::string_view rest = path;
        if (path.size() >= 2 && path[1] == ':') {
            drive = dos_names::upper(path[0]);
            if (drive < 'A' || drive > 'Z') return dos_failure(dos_error::path_not_found);
            rest.remove_prefix(2);
        } else {
            drive = TRY(calls_.current_drive());
        }
        // Relative paths, and absolute ones under the working directory, start from the
        // working directory.
        bool relative = rest.empty() || !is_separator(rest.front());
        const Answer<typename Directories<Calls>::Working>& home = directories_.working(drive);
        if (relative && !home) return dos_failure(dos_error::path_not_found);
        DosPath parsed;
        Status parsed_ok =
            parse_dos_path(rest, home ? std::string_view(home.value().dos_path) : "", parsed);
        if (!parsed_ok) return dos_failure(parsed_ok.dos_error_code());

        Dir* current = nullptr;
        std::size_t from = 0;
        if (home && under(parsed, home.value())) {
            current = home.value().directory;
            from = home.value().components.size();
        } else {
            current = TRY(directories_.root(drive));
        }
        for (std::size_t i = from; i < parsed.directories.size(); ++i)
            current = TRY(directories_.enter_by_component(*current, parsed.directories[i]));
        if (dotted)
            last_at = path.size();
        else
            paths_.remember(directory_text, current);
        return current;
    }
    static bool under(const DosPath& parsed, const typename Directories<Calls>::Working& home) {
        return parsed.directories.size() >= home.components.size() &&
               std::equal(home.components.begin(), home.components.end(),
                          parsed.directories.begin());
    }

    /// One look at an entry of the directory; gone where it is not there or a dry run
    /// judged it deleted (or, on a host that asks, what it leads to). Inline, as the rest of the
    /// way down from the machine's search is: a frame still open across a system call costs a
    /// mispredicted return when the call comes back.
    [[gnu::always_inline]] Answer<bool> look(Dir& directory, const Name& host_name,
                                             typename Calls::Look& look) {
        typename Calls::Place* place = TRY(directories_.place(directory));
        ++looks_;
        bool gone = TRY(calls_.look(*place, host_name, look));
        if (gone || directory.is_judged_deleted(host_name.view())) return true;
        if constexpr (requires { calls_.leads_to_a_judged_file(*place, host_name); })
            if (dry_run_) return calls_.leads_to_a_judged_file(*place, host_name);
        return false;
    }

    /// The entry an exact component (no wildcard) names in the directory, looked at, or
    /// found false; an entry the view knew but the look found gone is forgotten. Where the
    /// host looks at a spelling first and the directory is not read yet, the component
    /// itself first, so that a list of exact names spelt as the files are costs one look
    /// an entry and never a directory read.
    [[gnu::always_inline]] Answer<bool> look_up_entry(Dir& directory, std::string_view component,
                                                      Name& host_name,
                                                      typename Calls::Look& entry_look) {
        if (calls_.is_device_name(component)) {
            note_device(component);
            return false;
        }
        // One look in the code, so that it is inlined once.
        for (bool through_view = !Calls::spelling_first || directory.listed;; through_view = true) {
            if (through_view) {
                std::optional<std::string_view> known =
                    TRY(directories_.host_name_of(directory, component));
                if (!known || !host_name.assign(*known)) return false;
                // An alias of a host name that the host cannot name as a file.
                if (calls_.is_device_name(host_name.view())) {
                    note_device(host_name.view());
                    return false;
                }
            } else if (!host_name.assign(component)) {
                return false; // a name too long to keep is no host name
            }
            bool gone = TRY(look(directory, host_name, entry_look));
            if (!gone) return true;
            if (through_view) {
                directories_.forget(directory, host_name.view());
                return false;
            }
        }
    }
    /// Why an exact name that is there was not found under the search's mask: what it is.
    void note_passed_over(std::string_view host_name, const FindFields& look) {
        std::uint8_t attributes = look.attributes;
        const char* reason = "is a system entry";
        if (attributes & attribute::directory)
            reason = "is a directory";
        else if (look.kind == EntryKind::fifo)
            reason = "is a FIFO";
        else if (look.kind == EntryKind::socket)
            reason = "is a socket";
        else if (look.kind == EntryKind::device)
            reason = "is a device";
        else if ((attributes & attribute::hidden) && !host_name.empty() && host_name[0] == '.' &&
                 Calls::dot_files_hidden)
            reason = "is a dot file";
        else if (attributes & attribute::hidden)
            reason = "is hidden";
        directories_.not_found_reason().assign(reason);
    }
    void note_device(std::string_view name) {
        directories_.not_found_reason().assign(1, '\'').append(name).append(
            "' is a device name, never a file");
    }

    /// The entry an exact path names, looked at: 2 when there is none (or the last
    /// component is empty or holds wildcards).
    Checked locate_exact(std::string_view given, FoundEntry& entry) {
        calls_.read_path(given, readings_);
        if (readings_.second.empty()) {
            TRY(exact_entry(readings_.first, entry));
            entry.valid = entry.path.assign(given);
            return done;
        }
        // Two readings of the list's bytes: see the top of this file.
        std::string first_reading(readings_.first);
        std::string second_reading(readings_.second);
        Checked first = exact_entry(first_reading, entry);
        if (!(first.ok() || first.names_nothing())) return first;
        FoundEntry other;
        Checked second = exact_entry(second_reading, other);
        calls_.release(other.held);
        if (!second.ok() && !second.names_nothing()) return second;
        if (!second.ok() && !first.ok())
            return dos_failure(first.failure().status.dos_error_code());
        if (!first.ok()) {
            entry.directory = other.directory;
            (void)entry.host_name.assign(other.host_name.view());
            entry.look = other.look;
        } else if (second.ok() && (other.directory != entry.directory ||
                                   other.host_name.view() != entry.host_name.view())) {
            note_two_readings(entry.host_name.view(), other.host_name.view());
            calls_.release(entry.held);
            entry = FoundEntry{};
            return dos_failure(dos_error::file_not_found);
        }
        directories_.forget_not_found_reason();
        entry.valid = entry.path.assign(given);
        return done;
    }
    /// The entry one reading of an exact path names.
    Checked exact_entry(std::string_view path, FoundEntry& entry) {
        LastComponent last;
        entry.directory = TRY(directory_of(path, last));
        std::string_view component = path.substr(last.at);
        if (component.empty() || last.wildcards) return dos_failure(dos_error::file_not_found);
        bool found = TRY(look_up_entry(*entry.directory, component, entry.host_name, entry.look));
        if (!found) return dos_failure(dos_error::file_not_found);
        return done;
    }
    /// The reason when both readings of the list's bytes name something, and not one file.
    void note_two_readings(std::string_view first, std::string_view second) {
        directories_.not_found_reason()
            .assign("in code page ")
            .append(std::to_string(readings_.first_code_page))
            .append(" it names '")
            .append(first)
            .append("', in code page ")
            .append(std::to_string(readings_.second_code_page))
            .append(" '")
            .append(second)
            .append("': two different files");
    }

    // ---- Find first and next --------------------------------------------------------------

    /// Takes the transfer address's slot for a new search, ending the one it held.
    Search& start() {
        found_.valid = false;
        return slots_.start(0, [this](Search& search) { end(search); });
    }
    void end(Search& search) {
        if (!search.done && search.directory != nullptr)
            directories_.search_ends(*search.directory);
        search.done = true;
    }
    /// find_first where the host reads the bytes two ways: the first reading where it
    /// reaches anything, else the second, and nothing where both reach something that is
    /// not one file.
    Checked find_either_reading(Search& search, std::string_view given, std::uint16_t attributes) {
        std::string first_reading(readings_.first);
        std::string second_reading(readings_.second);
        Search probe;
        Checked probed = find_reading(probe, second_reading, given, attributes);
        end(probe);
        if (!probed.ok() && !probed.names_nothing()) return probed;
        Dir* second_directory = found_.directory;
        std::string second_name(found_.host_name.view());
        forget_found();
        found_ = FoundEntry{};
        Checked first = find_reading(search, first_reading, given, attributes);
        if (first.ok() && probed.ok()) {
            if (search.done && second_directory == found_.directory &&
                second_name == found_.host_name.view())
                return first; // an exact name that both readings give
            note_two_readings(found_.host_name.view(), second_name);
            end(search);
            forget_found();
            return dos_failure(dos_error::no_more_files);
        }
        if (first.ok()) directories_.forget_not_found_reason(); // the probe's
        if (first.ok() || !first.names_nothing()) return first;
        if (!probed.ok()) return dos_failure(first.failure().status.dos_error_code());
        end(search);
        directories_.forget_not_found_reason();
        return find_reading(search, second_reading, given, attributes);
    }
    /// find_first for one reading of the DOS path given. Inline, with the exact name's
    /// look; a pattern's search is out of line.
    [[gnu::always_inline]] Checked find_reading(Search& search, std::string_view reading,
                                                std::string_view given, std::uint16_t attributes) {
        LastComponent last;
        Answer<Dir*> found_directory = directory_of(reading, last);
        if (!found_directory) {
            end(search);
            return found_directory.failure();
        }
        Dir& directory = *found_directory.value();
        slots_.set_drive(static_cast<std::uint8_t>(directory.drive - 'A' + 1));
        std::string_view component = reading.substr(last.at);
        if (component.empty() || attributes == attribute::volume_label)
            return dos_failure(dos_error::no_more_files);
        search.attributes = attributes;
        // The core names a match by the text it gave before the last component and the
        // match's host name.
        std::string_view given_prefix = reading.data() == given.data()
                                            ? given.substr(0, last.at)
                                            : given.substr(0, last_component_of(given).at);
        if (last.wildcards) return first_match(search, directory, component, given_prefix);
        // An exact name: one look at its entry, found through the view where it must be.
        bool found = TRY(look_up_entry(directory, component, found_.host_name, found_.look));
        if (!found) return dos_failure(dos_error::no_more_files);
        if (!accepted(found_.look.attributes, attributes)) {
            note_passed_over(found_.host_name.view(), found_.look);
            return dos_failure(dos_error::no_more_files);
        }
        fill_find_record(slots_.record(), component, found_.look);
        note_found(directory, given_prefix, component);
        return done;
    }
    /// The first match of a pattern, its search started in search.
    Checked first_match(Search& search, Dir& directory, std::string_view pattern,
                        std::string_view path_prefix) {
        search.walk.start(pattern, calls_.name_rules());
        TRY(directories_.view_for_search(directory));
        search.directory = &directory;
        search.path_prefix.assign(path_prefix);
        search.done = false;
        directories_.search_starts(directory);
        return advance(search);
    }
    Checked advance(Search& search) {
        Dir& directory = *search.directory;
        while (std::optional<std::string_view> host_name = search.walk.next(directory.view)) {
            // A name the host cannot name as a file is passed over.
            if (calls_.is_device_name(*host_name) || !found_.host_name.assign(*host_name)) continue;
            Answer<bool> gone = look(directory, found_.host_name, found_.look);
            if (!gone) {
                end(search);
                return gone.failure();
            }
            if (gone.value()) {
                directories_.forget(directory, found_.host_name.view());
            } else if (accepted(found_.look.attributes, search.attributes)) {
                fill_find_record(slots_.record(), search.walk.dos_name(), found_.look);
                note_found(directory, search.path_prefix, {});
                return done;
            }
        }
        end(search);
        return dos_failure(dos_error::no_more_files);
    }
    /// Makes the entry whose host name and look found_ holds the one found, named
    /// path_prefix and its host name; last is the component the core gave, which is that
    /// host name where the search found the name as given.
    void note_found(Dir& directory, std::string_view path_prefix, std::string_view last) {
        found_.directory = &directory;
        std::string_view host_name = found_.host_name.view();
        if (last.data() == path_prefix.data() + path_prefix.size() &&
            byte_words::same(host_name, last)) {
            // The name as the core gave it, right after the prefix: one copy.
            found_.valid = found_.path.assign(
                std::string_view(path_prefix.data(), path_prefix.size() + last.size()));
            return;
        }
        found_.valid = found_.path.assign(path_prefix, host_name);
    }

    // ---- Delete -----------------------------------------------------------------------------

    /// The deletion that the entry's look and then the host allow; path is the DOS path it
    /// was named by.
    [[gnu::always_inline]] Checked delete_entry(FoundEntry& entry, const char* path) {
        std::uint8_t attributes = entry.look.attributes;
        if (attributes & attribute::directory) return dos_failure(dos_error::file_not_found);
        // The layer's own refusal: root could remove it, DOS would not.
        if (attributes & attribute::read_only) return dos_failure(dos_error::access_denied);
        Dir& directory = *entry.directory;
        typename Calls::Place* place = TRY(directories_.place(directory));
        if (dry_run_) return judge_deletion(entry, *place, path);
        directories_.deleting(directory, *place);
        Checked removed = calls_.remove(*place, entry.host_name, entry.look, entry.held);
        if (!removed) {
            if (removed.failure().status.dos_error_code() == dos_error::file_not_found &&
                !removed.failure().status.is_critical())
                directories_.forget(directory, entry.host_name.view());
            return removed;
        }
        directories_.deleted(directory, entry.host_name.view());
        return done;
    }
    Checked judge_deletion(FoundEntry& entry, typename Calls::Place& place, const char* path) {
        TRY(calls_.check_removal(place, entry.host_name, entry.look, entry.held));
        directories_.judged(*entry.directory, entry.host_name.view());
        judged_paths_.add(shown_path(path, entry.host_name.view()));
        return done;
    }
    /// The host path of the entry a DOS path names, as the search reached it (links not
    /// resolved): relative to the working directory of the current drive when under it,
    /// else absolute. Questions, not DOS calls: their failures are nobody's.
    std::string shown_path(std::string_view dos_path, std::string_view host_name) {
        const char separator = Calls::separator;
        Answer<char> current_drive = calls_.current_drive();
        char drive = current_drive ? current_drive.value() : 0;
        std::string_view rest = dos_path;
        if (rest.size() >= 2 && rest[1] == ':') {
            drive = dos_names::upper(rest[0]);
            rest.remove_prefix(2);
        }
        bool on_current = current_drive && drive == current_drive.value();
        const Answer<typename Directories<Calls>::Working>* home =
            drive != 0 ? &directories_.working(drive) : nullptr;
        bool has_home = home != nullptr && home->ok();
        DosPath parsed;
        std::string shown;
        if (drive != 0 &&
            parse_dos_path(rest, has_home ? std::string_view(home->value().dos_path) : "", parsed)
                .ok()) {
            bool below = has_home && on_current && under(parsed, home->value());
            Dir* working = has_home && on_current ? home->value().directory : nullptr;
            Dir* current = below ? working : nullptr;
            if (!below) {
                Answer<Dir*> root = directories_.root(drive);
                current = root ? root.value() : nullptr;
                shown = calls_.shown_root(drive);
            }
            bool straight = !below;
            for (std::size_t i = below ? home->value().components.size() : 0;
                 i < parsed.directories.size(); ++i) {
                const std::string& component = parsed.directories[i];
                std::string host_text = component;
                if (current != nullptr) {
                    Answer<std::optional<std::string_view>> host =
                        directories_.host_name_of(*current, component);
                    if (host && host.value()) host_text.assign(*host.value());
                }
                shown.append(host_text).push_back(separator);
                Dir* next = nullptr;
                if (current != nullptr) {
                    Answer<Dir*> entered = directories_.enter_by_component(*current, component);
                    if (entered) next = entered.value();
                }
                // Reached by its own names from the root, not through a link: once that is
                // the working directory, the rest is shown relative to it however spelt.
                straight = straight && next != nullptr && next->parent == current &&
                           next->host_name == host_text;
                if (straight && next == working) shown.clear();
                current = next;
            }
        }
        shown.append(host_name);
        return shown;
    }

    Calls calls_;
    Directories<Calls> directories_;
    FindSlots<Search> slots_;
    FoundEntry found_;
    PathCache<Dir> paths_;
    PathReadings readings_;
    std::uint64_t looks_ = 0;
    bool dry_run_ = false;
    JudgedPaths judged_paths_;
};

} // namespace tidyrun::hosted
