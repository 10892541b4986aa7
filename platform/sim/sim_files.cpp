/*
 * Keeps the simulated drives as two trees of entries and answers DOS file calls against them.
 * Finding, deleting and opening all start in resolve, which walks to the directory and hands back
 * the last component without looking it up; the drive's state is checked next, and then the entry
 * is sought. Deletion sets a flag and leaves the entry in place, so pointers and positions held by
 * searches and open handles stay good. With long_names, lookups go through a DOS view built for
 * the occasion; otherwise upper-case names are compared directly. A transfer address must be set
 * before a search, since the record there carries the search's index from find_first to find_next.
 */
#include "platform/sim/sim_files.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/dos_paths.hpp"
#include "platform/hosted/exact_names.hpp"
#include "platform/hosted/utf16_list.hpp"

namespace tidyrun::sim {

namespace {

constexpr std::uint8_t drive_a = 0;
// An entry with one of these bits is found only if the mask has the bit too. Read-only is not
// among them, so a read-only file turns up under every mask.
constexpr std::uint8_t never_with_mask_0 =
    attribute::hidden | attribute::system | attribute::directory | attribute::volume_label;

using hosted::is_separator;

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (is_separator(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    parts.push_back(part); // the last one, possibly empty
    return parts;
}

/// The DOS device a name stands for in any directory (NUL.TXT is NUL too), or "".
std::string device_name(const std::string& component) {
    // Without a dot, find gives npos and substr takes the whole component, so nul and nul.txt both
    // end up as NUL.
    std::string base = dos_names::upper_case(component.substr(0, component.find('.')));
    for (const char* device : {"CON", "NUL", "PRN", "AUX"})
        if (base == device) return base;
    return "";
}

// Expects a name that device_name returned: whatever is not one of the three tested gets the word
// of AUX.
std::uint16_t device_word(const std::string& device) {
    if (device == "CON") return device_info::console_device;
    if (device == "NUL") return device_info::null_device;
    if (device == "PRN") return 0x80A0;
    return 0x80C0; // AUX
}

/// A failure of drive A:'s disk, with the extended error that DOS 3 and later give for it.
CriticalError disk_a_failure(std::uint8_t code) {
    return CriticalError{code, false, critical_error::extended_error_of(code)};
}

/// Whether an entry takes part in a search under the attribute mask.
bool searchable(const SimEntry& entry, std::uint16_t mask) {
    // A dry run's judged entries are hidden from searches just as deleted ones are, so the program
    // sees the same directory in both kinds of run.
    if (entry.deleted || entry.judged_deleted) return false;
    // A label is decided by its own bit alone; hidden or system bits it may also carry are not
    // looked at.
    if (entry.attributes & attribute::volume_label) return mask & attribute::volume_label;
    // Each hidden, system or directory bit of the entry must be in the mask: a file both hidden
    // and system is not found with a mask of hidden alone, while a file with none of them is found
    // with any mask.
    return (entry.attributes & never_with_mask_0 & ~mask) == 0;
}

} // namespace

SimFiles::SimFiles()
    : drive_c_(std::make_unique<SimEntry>()), drive_a_(std::make_unique<SimEntry>()) {
    drive_c_->attributes = attribute::directory;
    drive_a_->attributes = attribute::directory;
}

// Any number other than A:'s gives C:'s root. resolve turns away other drives before it calls
// this.
SimEntry& SimFiles::root(std::uint8_t drive) {
    return drive == drive_a ? *drive_a_ : *drive_c_;
}

// Returns the first match in directory order among entries neither deleted nor judged deleted, or
// null. With long names the asked name is first turned into a host name, which is then compared
// byte for byte, so an alias or another case can still reach the entry.
SimEntry* SimFiles::find_entry(SimEntry& directory, const std::string& name) const {
    std::string wanted = dos_names::upper_case(name);
    if (long_names) {
        std::shared_ptr<const hosted::DosView> view = view_of(directory);
        std::optional<std::string_view> host = named_host(directory, *view, name);
        if (!host) return nullptr;
        // A copy is taken because the view lives only to the end of this block, while wanted is
        // used after it.
        wanted = *host;
    }
    for (auto& child : directory.children)
        if (!child->deleted && !child->judged_deleted && child->name == wanted) return child.get();
    return nullptr;
}

// Picks the rule by which a component reaches a host name. Without case_rules an 8.3 component
// goes by its DOS name and a longer one through the view's own reach. With them reach_exact
// decides, also given the names deleted here and not_found_reason_, which is mutable because this
// method is const.
std::optional<std::string_view> SimFiles::named_host(const SimEntry& directory,
                                                     const hosted::DosView& view,
                                                     const std::string& name) const {
    if (!case_rules) {
        // As on DOS: an 8.3 component is the DOS name it spells, whoever's it is.
        if (hosted::is_short_component(name)) return view.host_name(hosted::canonical_name(name));
        return view.reach(name).host;
    }
    return hosted::reach_exact(view, directory.deleted_names, name, not_found_reason_);
}

// Builds a snapshot: the live names in directory order, each ended by a zero byte. Entries made or
// deleted later do not change a view already handed out, which a search under way depends on.
std::shared_ptr<const hosted::DosView> SimFiles::view_of(const SimEntry& directory) const {
    std::string listing;
    for (const auto& child : directory.children)
        if (!child->deleted && !child->judged_deleted) listing.append(child->name).push_back('\0');
    auto view = std::make_shared<hosted::DosView>();
    // Read anew each time, as after the run deleted names: named as if they were there.
    if (case_rules)
        view->update(std::move(listing), directory.deleted_names.all());
    else
        view->update(std::move(listing));
    return view;
}

// Walks down from the drive's root and makes what is missing. Components before the last become
// directories, the last one only if asked. An entry already there is reused, so adding a file
// twice refills one slot; a deleted entry is not, so a file made again comes at the end of the
// directory order.
SimEntry& SimFiles::make_path(const std::string& path, bool last_is_directory) {
    if (path.size() < 3 || path[1] != ':') throw std::invalid_argument("a full path: " + path);
    SimEntry* directory = &root(static_cast<std::uint8_t>(path[0] - 'A'));
    std::vector<std::string> parts = components(path.substr(2));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        if (parts[i].empty()) continue;
        // A test makes the name it gives, byte for byte, beside its twins in other cases.
        SimEntry* found = nullptr;
        if (long_names) {
            for (auto& child : directory->children)
                if (!child->deleted && child->name == parts[i]) found = child.get();
        } else {
            found = find_entry(*directory, parts[i]);
        }
        if (found == nullptr) {
            auto entry = std::make_unique<SimEntry>();
            entry->name = long_names ? parts[i] : dos_names::upper_case(parts[i]);
            if (!last || last_is_directory) entry->attributes = attribute::directory;
            // The raw pointer is taken before the move. It stays good when children grows, because
            // the vector holds unique_ptrs and the entries themselves do not move.
            found = entry.get();
            directory->children.push_back(std::move(entry));
        }
        // On the last turn this is the entry the path names, so what is returned may be a file
        // despite the variable's name.
        directory = found;
    }
    return *directory;
}

void SimFiles::add_file(const std::string& path, const std::string& contents,
                        std::uint8_t attributes) {
    SimEntry& file = make_path(path, false);
    file.contents = contents;
    file.attributes = attributes;
}

void SimFiles::add_directory(const std::string& path, std::uint8_t attributes) {
    // The directory bit is added whatever the caller passes, since resolve goes down only into
    // entries that have it.
    make_path(path, true).attributes = static_cast<std::uint8_t>(attribute::directory | attributes);
}

// The directory part is walked as the DOS services walk it, but the last name is compared with the
// stored names directly. With long names it must therefore be spelt exactly as made; an alias does
// not count.
bool SimFiles::exists(const std::string& path) const {
    auto* self = const_cast<SimFiles*>(this);
    Outcome<Resolved> resolved = self->resolve(path);
    if (!resolved.ok()) return false;
    // A path ending in a separator names the directory that resolve has just reached, so nothing
    // is left to look for.
    if (resolved.value().last.empty()) return true;
    // What the test asks of the disk: a dry run's judgement leaves a file there.
    const std::string& last = resolved.value().last;
    for (auto& child : resolved.value().directory->children)
        if (!child->deleted && child->name == (long_names ? last : dos_names::upper_case(last)))
            return true;
    return false;
}

std::vector<std::string> SimFiles::names_in(const std::string& directory) const {
    auto* self = const_cast<SimFiles*>(this);
    Outcome<Resolved> resolved = self->resolve(directory + "\\");
    std::vector<std::string> names;
    if (!resolved.ok()) return names;
    for (auto& child : resolved.value().directory->children)
        if (!child->deleted) names.push_back(child->name);
    return names;
}

// The directory is not looked up here; if it does not exist, relative paths on that drive fail
// later in resolve. Any letter but A sets C:'s.
void SimFiles::set_current_directory(char drive, const std::string& directory) {
    current_directory_[drive == 'A' ? 0 : 1] =
        long_names ? directory : dos_names::upper_case(directory);
}

// With OLD as C:'s current directory, C:A.TXT becomes \OLD\A.TXT and yields the directory OLD and
// the last component A.TXT. Since that last name is not looked up, each caller decides what a
// wildcard, a device or a missing file means to it.
Outcome<SimFiles::Resolved> SimFiles::resolve(const std::string& given) {
    // A copy, because the path may be rewritten: with C: current, \\OLD\A.TXT turns into
    // C:\OLD\A.TXT, one of the two separators being kept.
    std::string path = given;
    // As DOSBox does, DOS's names take a path of two leading separators on the current
    // drive, and a folder's trailing dots and blanks are dropped.
    if (!long_names && path.size() > 2 && is_separator(path[0]) && is_separator(path[1]))
        path = std::string(1, static_cast<char>('A' + current_drive_)) + ":" + path.substr(1);
    // From here on a drive letter is required; the current drive is not filled in for an ordinary
    // path without one.
    if (path.size() < 2 || path[1] != ':')
        return Outcome<Resolved>::dos_error(dos_error::path_not_found);
    auto drive = static_cast<std::uint8_t>(path[0] - 'A');
    // Mapped before the drive is checked, so the rest of the walk, the current directory and the
    // drive reported back are all C:'s.
    if (drive_e_mounts_c && path[0] == 'E') drive = drive_c;
    if (drive != drive_a && drive != drive_c)
        return Outcome<Resolved>::dos_error(dos_error::path_not_found);
    std::string rest = path.substr(2);
    // Doubled separators and an empty current directory do no harm here, as components drops empty
    // parts. A bare C: becomes the current directory with an empty last component.
    if (rest.empty() || !is_separator(rest[0]))
        rest = "\\" + current_directory_[drive == drive_a ? 0 : 1] + "\\" + rest;
    std::vector<std::string> parts = components(rest);
    SimEntry* directory = &root(drive);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string part = parts[i];
        // OLD. is looked up as OLD. A part made up only of dots and blanks stays whole and is
        // looked up as a name, since trimming would empty it and the walk would pass over it. The
        // loop stops short of the last component, which keeps its ending.
        if (!long_names && part.find_first_not_of(". ") != std::string::npos)
            part.erase(part.find_last_not_of(". ") + 1);
        if (part.empty()) continue;
        SimEntry* found = find_entry(*directory, part);
        // A file in the middle of a path gives the same error as a missing directory.
        if (found == nullptr || !(found->attributes & attribute::directory))
            return Outcome<Resolved>::dos_error(dos_error::path_not_found);
        directory = found;
    }
    return Resolved{drive, directory,
                    long_names ? parts.back() : dos_names::upper_case(parts.back())};
}

// An empty result means the drive lets the call go on. Not ready is tested first because it fails
// reading and writing alike, while write protection matters only to a caller that writes.
std::optional<Status> SimFiles::drive_failure(std::uint8_t drive, bool writing) const {
    if (drive != drive_a) return std::nullopt;
    if (drive_a_not_ready) return Status::critical(disk_a_failure(critical_error::not_ready));
    if (writing && drive_a_write_protected)
        return Status::critical(disk_a_failure(critical_error::write_protected));
    return std::nullopt;
}

// Works on the text alone, without looking anything up, so a path to a missing file has a
// canonical name too. C:\old. \a.txt gives C:\OLD\A.TXT. False means there is no drive letter,
// nothing after the colon, or a result that does not fit.
bool SimFiles::canonical_name(const char* path, std::span<char, 128> buffer) const {
    std::string name = path;
    // As DOSBox answers: two leading separators are the current drive.
    if (!long_names && name.size() > 2 && is_separator(name[0]) && is_separator(name[1]))
        name = std::string(1, static_cast<char>('A' + current_drive_)) + ":" + name.substr(1);
    if (name.size() < 3 || name[1] != ':') return false;
    if (drive_e_mounts_c && name[0] == 'E') name[0] = 'C';
    std::string canonical;
    // Runs one step past the end, with a zero as the end mark, so that the last component's dots
    // and blanks are trimmed by the same code as the others'.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        char byte = i < name.size() ? name[i] : 0;
        if (byte == 0 || is_separator(byte))
            while (!canonical.empty() && (canonical.back() == '.' || canonical.back() == ' '))
                canonical.pop_back();
        if (byte == 0) break;
        canonical += is_separator(byte) ? '\\' : static_cast<char>(std::toupper(byte));
    }
    // Equality is refused too, as the zero needs its place: at most 127 characters fit in the 128
    // bytes.
    if (canonical.size() >= buffer.size()) return false;
    std::copy(canonical.begin(), canonical.end(), buffer.begin());
    buffer[canonical.size()] = 0;
    return true;
}

// Drives count from 1 here (A: is 1, C: is 3), one more than in drive_a and drive_c. An unmounted
// drive is told by the value 0xFFFF in a successful outcome, not by an error.
Outcome<std::uint16_t> SimFiles::disk_free_space(std::uint8_t drive) const {
    if (drive == drive_a + 1 && drive_a_not_ready)
        return Outcome<std::uint16_t>::critical(disk_a_failure(critical_error::not_ready));
    bool mounted = drive == drive_a + 1 || drive == drive_c + 1 || (drive_e_mounts_c && drive == 5);
    return mounted ? std::uint16_t{4} : std::uint16_t{0xFFFF};
}

Status SimFiles::current_directory(std::uint8_t drive, std::span<char> buffer) const {
    // Turns the caller's numbering, 0 for the current drive and 1 for A:, into the one from 0 that
    // the rest of the class uses.
    std::uint8_t which = drive == 0 ? current_drive_ : static_cast<std::uint8_t>(drive - 1);
    if (which != drive_a && which != drive_c) return Status::dos_error(dos_error::invalid_drive);
    if (auto failure = drive_failure(which, false)) return *failure;
    const std::string& directory = current_directory_[which == drive_a ? 0 : 1];
    // 64 characters or more leave no place for the zero in 64 bytes. This way succeeds without
    // one, so the reader must not count on an end; a buffer of another size goes on to the check
    // below.
    if (full_directory_replies && buffer.size() == 64 && directory.size() >= 64) {
        std::copy_n(directory.begin(), 64, buffer.begin());
        return success;
    }
    if (!hosted::give_current_directory(directory, buffer))
        return Status::dos_error(dos_error::invalid_drive);
    return success;
}

// Goes on from search.next and writes the first match into the caller's record. The place is kept
// as an index, not an iterator, so it survives entries being appended between two calls.
Status SimFiles::fill_from(Search& search) {
    auto& children = search.directory->children;
    dos_names::Fields pattern = dos_names::pattern_fields(search.pattern);
    while (search.next < children.size()) {
        // The index moves on before any test, so neither a skipped entry nor a match is visited
        // twice.
        SimEntry& entry = *children[search.next++];
        if (!searchable(entry, search.attributes)) continue;
        std::string_view shown = entry.name;
        if (search.view) {
            // A name made after the search began has no DOS name in its view.
            std::optional<std::string_view> dos_name = search.view->dos_name(entry.name);
            if (!dos_name) continue;
            // A pattern is tried against both of the entry's names. An exact name was settled in
            // find_first, so here the entry itself is compared, and a null exact matches nothing.
            if (search.long_pattern ? !search.long_pattern->matches(entry.name, *dos_name)
                                    : &entry != search.exact)
                continue;
            // The record gets the DOS name, while found_name keeps the name as made for a caller
            // that can show it.
            shown = *dos_name;
            found_name_ = entry.name;
            // An exact name names one file: the search ends with it.
            if (!search.long_pattern) search.next = children.size();
        } else if (!dos_names::matches(pattern, dos_names::name_fields(entry.name))) {
            continue;
        }
        FindRecord& record = *transfer_address_;
        // The search's index travels in the record, so searches with different records can run
        // side by side. The subtraction holds only for an element of searches_.
        std::uint32_t id = static_cast<std::uint32_t>(&search - searches_.data());
        std::memcpy(record.search_state, &id, sizeof id);
        record.attribute = entry.attributes;
        // Entries keep no time of their own, so all matches report the same time and date.
        record.time = 0;
        record.date = 0x21;
        record.size = static_cast<std::uint32_t>(entry.contents.size());
        std::memset(record.name, 0, sizeof record.name);
        // An 8.3 name has at most 8 + 1 + 3 = 12 characters. The zeros set just before end a
        // shorter one.
        std::memcpy(record.name, shown.data(), std::min<std::size_t>(shown.size(), 12));
        return success;
    }
    return Status::dos_error(dos_error::no_more_files);
}

Status SimFiles::find_first(const char* specification, std::uint16_t attributes) {
    // A forgotten transfer address is a mistake in the calling program, so it throws instead of
    // looking like a DOS error.
    if (transfer_address_ == nullptr)
        throw std::logic_error("find first without a transfer address");
    Outcome<Resolved> resolved = resolve(specification);
    if (!resolved.ok()) return Status(resolved);
    if (auto failure = drive_failure(resolved.value().drive, false)) return *failure;
    if (resolved.value().last.empty()) return Status::dos_error(dos_error::no_more_files);
    // Cleared after resolve, whose lookups of the directories on the way may leave a reason of
    // their own; the one kept should concern the last component.
    not_found_reason_.clear();
    Search search{resolved.value().directory, resolved.value().last, attributes, 0, {}, {}, {}};
    if (long_names) {
        // One view serves the whole search, so the DOS names do not shift while the program
        // deletes files between calls.
        search.view = view_of(*search.directory);
        if (dos_names::has_wildcards(search.pattern))
            search.long_pattern =
                std::make_shared<hosted::ComponentPattern>(search.pattern, name_rules());
        else
            search.exact = find_entry(*search.directory, search.pattern);
    }
    // Stored before the first fill because fill_from works out the index from the element's
    // address. Searches are not removed, so an index in an older record keeps its meaning.
    searches_.push_back(std::move(search));
    return fill_from(searches_.back());
}

// Needs the transfer address set to a record that find_first filled. An index no search has is
// answered as the end of the search.
Status SimFiles::find_next() {
    std::uint32_t id;
    std::memcpy(&id, transfer_address_->search_state, sizeof id);
    if (id >= searches_.size()) return Status::dos_error(dos_error::no_more_files);
    return fill_from(searches_[id]);
}

// The order of the checks decides which error is seen: a bad path first, then the drive, then a
// missing file, then its attributes. A write-protected A: thus fails even for a file that is not
// there.
Status SimFiles::delete_file(const char* path) {
    Outcome<Resolved> resolved = resolve(path);
    if (!resolved.ok()) return Status(resolved);
    if (auto failure = drive_failure(resolved.value().drive, true)) return *failure;
    SimEntry* entry = find_entry(*resolved.value().directory, resolved.value().last);
    // A name with wildcards deletes nothing, even if an entry happens to be found under it.
    if (entry == nullptr || resolved.value().last.find_first_of("*?") != std::string::npos)
        return Status::dos_error(dos_error::file_not_found);
    if (entry->attributes & (attribute::directory | attribute::volume_label))
        return Status::dos_error(dos_error::access_denied);
    if (entry->attributes & attribute::read_only)
        return Status::dos_error(dos_error::access_denied);
    // Noted in a real and a dry run alike, so that both name the remaining files in the same way.
    if (long_names && case_rules) resolved.value().directory->deleted_names.add(entry->name);
    if (dry_run) {
        entry->judged_deleted = true;
        judged_paths.add(shown_path(path, resolved.value().drive));
        return success;
    }
    // The contents stay, so a handle already open on the file can still be read.
    entry->deleted = true;
    return success;
}

// With C: current in OLD, C:\OLD\SUB\A.TXT is shown as SUB\A.TXT and C:\NEW\A.TXT in full. The
// drive comes from resolve, so a path on a second mount is shown on C:.
std::string SimFiles::shown_path(const std::string& path, std::uint8_t drive) const {
    std::string rest = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
    const std::string& current = current_directory_[drive == drive_a ? 0 : 1];
    if (rest.empty() || !is_separator(rest[0])) rest = "\\" + current + "\\" + rest;
    std::vector<std::string> shown;
    for (const std::string& part : components(rest))
        if (!part.empty()) shown.push_back(dos_names::upper_case(part));
    std::vector<std::string> under;
    for (const std::string& part : components(current))
        if (!part.empty()) under.push_back(part);
    // The path must be longer than the current directory. That keeps the text from being empty and
    // keeps equal from reading past the end of shown.
    bool relative = drive == current_drive_ && shown.size() > under.size() &&
                    std::equal(under.begin(), under.end(), shown.begin());
    std::string text = relative ? "" : std::string(1, static_cast<char>('A' + drive)) + ":\\";
    for (std::size_t i = relative ? under.size() : 0; i < shown.size(); ++i)
        text += shown[i] + (i + 1 < shown.size() ? "\\" : "");
    return text;
}

Outcome<std::uint16_t> SimFiles::open_file(const char* path) {
    Outcome<Resolved> resolved = resolve(path);
    if (!resolved.ok()) return Outcome<std::uint16_t>(resolved);
    if (auto failure = drive_failure(resolved.value().drive, false))
        return Outcome<std::uint16_t>(*failure);
    // Counts the handles open now, so closing one makes room again.
    if (handles_.size() >= free_handles)
        return Outcome<std::uint16_t>::dos_error(dos_error::too_many_open_files);
    OpenFile open;
    // Tested before the directory is searched: a device name wins over a file of that name, though
    // the directory in front of it must exist.
    open.device = device_name(resolved.value().last);
    if (open.device.empty()) {
        open.file = find_entry(*resolved.value().directory, resolved.value().last);
        if (open.file == nullptr)
            return Outcome<std::uint16_t>::dos_error(dos_error::file_not_found);
        if (open.file->attributes & (attribute::directory | attribute::volume_label))
            return Outcome<std::uint16_t>::dos_error(dos_error::access_denied);
        const std::string& text = open.file->contents;
        std::span<const std::uint8_t> contents(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size());
        // Converted whole at opening, so the position and the counts in read_file are in UTF-8
        // bytes, not in those of the stored contents.
        if (utf16_lists && hosted::starts_as_utf16le(contents)) {
            std::vector<std::uint8_t> utf8 = hosted::utf8_of_utf16le(contents);
            open.transcoded.emplace(utf8.begin(), utf8.end());
        }
    }
    // Numbers rise from 5, above DOS's five standard handles, and closing a file does not hand its
    // number back.
    std::uint16_t handle = next_handle_++;
    handles_[handle] = open;
    return handle;
}

// Both sides are brought down to an entry and compared by address, so two spellings of one file
// count as the same.
bool SimFiles::names_open_file(std::uint16_t handle, const char* path) {
    if (handle == 1) {
        if (report_file.empty()) return false;
        Outcome<Resolved> named = resolve(path);
        Outcome<Resolved> report = resolve(report_file);
        if (!named.ok() || !report.ok()) return false;
        SimEntry* file = find_entry(*named.value().directory, named.value().last);
        // Without the null test, two paths that both name nothing would compare equal.
        return file != nullptr &&
               file == find_entry(*report.value().directory, report.value().last);
    }
    auto open = handles_.find(handle);
    if (!long_names || open == handles_.end() || open->second.file == nullptr) return false;
    Outcome<Resolved> resolved = resolve(path);
    if (!resolved.ok()) return false;
    return find_entry(*resolved.value().directory, resolved.value().last) == open->second.file;
}

// The report file must exist before the handle is even looked at, so handle 1 gives true only
// while there is such a file.
bool SimFiles::same_file_as_output(std::uint16_t handle) {
    if (report_file.empty()) return false;
    Outcome<Resolved> report = resolve(report_file);
    if (!report.ok()) return false;
    SimEntry* file = find_entry(*report.value().directory, report.value().last);
    if (file == nullptr) return false;
    if (handle == 1) return true;
    auto open = handles_.find(handle);
    return open != handles_.end() && open->second.file == file;
}

Outcome<std::uint16_t> SimFiles::read_file(std::uint16_t handle, std::span<std::uint8_t> buffer) {
    auto found = handles_.find(handle);
    if (found == handles_.end())
        return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
    OpenFile& open = found->second;
    // Text converted at opening comes before the file's own contents. A device that was given no
    // input gets an empty string here and so reads as at its end.
    const std::string& source = open.transcoded ? *open.transcoded
                                : open.file     ? open.file->contents
                                                : device_input[open.device];
    // With 10 bytes and the position at 8, a buffer of 4 gets 2; at 10 it gets 0, the end of the
    // file. The inner min keeps the subtraction from wrapping if the contents have become shorter
    // than the position.
    std::size_t count =
        std::min(buffer.size(), source.size() - std::min(source.size(), open.position));
    std::memcpy(buffer.data(), source.data() + open.position, count);
    open.position += count;
    return static_cast<std::uint16_t>(count);
}

Status SimFiles::close_file(std::uint16_t handle) {
    if (handles_.erase(handle) == 0) return Status::dos_error(dos_error::invalid_handle);
    return success;
}

Outcome<std::uint16_t> SimFiles::device_information(std::uint16_t handle) const {
    auto found = handles_.find(handle);
    if (found == handles_.end())
        return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
    if (found->second.device.empty()) return std::uint16_t{drive_c};
    return device_word(found->second.device);
}

Status SimFiles::set_device_information(std::uint16_t handle, std::uint16_t information) {
    if (handles_.find(handle) == handles_.end())
        return Status::dos_error(dos_error::invalid_handle);
    // The high byte must be clear, so a word from device_information such as 0x80C0 has to be cut
    // to 0x00C0 before it is given back.
    if (information & 0xFF00) return Status::dos_error(0x0D); // invalid data
    // Kept for the test to read; device_information goes on giving the device's own word.
    device_information_set[handle] = information;
    return success;
}

} // namespace tidyrun::sim
