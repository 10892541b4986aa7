/*
 * Carries out the DOS file services that take a path. A path is first split into a directory,
 * found in the path cache or by a walk from the working directory or the root, and a last
 * component, which is then searched for or looked up. The entry found, with its look, is what
 * deletion, opening and the open-file check work on, and a look kept by the search part can serve
 * a later deletion. All parts share one failure record, so code that asks internal questions saves
 * the extended error and restores it afterwards.
 */
#include "platform/posix/host_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/hosted/dos_paths.hpp"
#include "platform/posix/host_drive.hpp"
#include "platform/posix/host_entries.hpp"

namespace tidyrun::posix {

using hosted::is_separator;

// Members are built in the order they are declared, so failures_, directories_ and looks_ must
// stay declared before the parts that take references to them.
HostFiles::HostFiles(Options options)
    : directories_(failures_, options), looks_(failures_),
      searches_(directories_, looks_, failures_), handles_(failures_) {}

HostFiles::Counters HostFiles::counters() const {
    const HostDirectories::Counters& directories = directories_.counters();
    return Counters{directories.directory_reads, looks_.looks(), directories.open_now,
                    directories.view_bytes_now};
}

// ---- Paths -------------------------------------------------------------------------------

Status HostFiles::directory_of(std::string_view path, Directory*& directory,
                               hosted::LastComponent& last_component) {
    last_component = hosted::last_component_of(path);
    std::size_t& last_at = last_component.at;
    std::string_view directory_text = path.substr(0, last_at);
    std::string_view last = path.substr(last_at);
    // A remembered text may lead elsewhere once a directory has moved or gone, so the whole cache
    // is dropped before it is asked.
    if (directories_.take_paths_changed()) paths_.clear();
    bool dotted = last == "." || last == "..";
    if (!dotted) {
        // A directory closed to make room is reopened here, its identity checked: one
        // that has gone since sends the path through the full walk instead.
        Directory* known = paths_.find(directory_text);
        if (known != nullptr && !known->gone) {
            std::uint16_t kept_extended_error = failures_.extended_error();
            Outcome<int> open = directories_.descriptor(*known);
            if (open) {
                directory = known;
                return success;
            }
            // A critical error is handed to the caller at once; other failures only mean that the
            // remembered directory is of no use, and the walk below decides the answer.
            if (open.is_critical()) return open.failure();
            failures_.restore(kept_extended_error);
        }
    }

    // Parsed in full: relative paths, and absolute ones under the working directory, start
    // from the working directory's own descriptor.
    std::string_view after_drive = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
    // C:F leaves F and is relative, C:\F leaves \F and is absolute; an empty rest counts as
    // relative.
    bool relative = after_drive.empty() || !is_separator(after_drive.front());
    Directory* working = nullptr;
    const std::string* working_text = nullptr;
    std::uint16_t kept_extended_error = failures_.extended_error();
    if (!directories_.working(working, working_text).ok()) {
        // A relative path has no starting point without the working directory. An absolute one can
        // still be walked from the root, so there the failure is taken back.
        if (relative) return failures_.dos(dos_error::path_not_found);
        failures_.restore(kept_extended_error);
        working = nullptr;
    } else if (working_directories_.empty() && !working_text->empty()) {
        hosted::DosPath own;
        TRY(failures_.recorded(hosted::parse_dos_path("\\" + *working_text + "\\", "", own)));
        working_directories_ = std::move(own.directories);
    }
    hosted::DosPath parsed;
    TRY(failures_.recorded(hosted::parse_dos_path(
        path, working_text ? std::string_view(*working_text) : std::string_view(), parsed)));

    Directory* current = nullptr;
    std::size_t from = 0;
    // With A\B as working directory, C:\A\B\C\F has the directories A, B and C: the first two
    // match, from is 2 and C alone is entered. If the working directory is the root, the list is
    // empty, matches everything and from is 0. The comparison is byte for byte, so a path spelling
    // these names differently is walked from the root.
    if (working != nullptr && parsed.directories.size() >= working_directories_.size() &&
        std::equal(working_directories_.begin(), working_directories_.end(),
                   parsed.directories.begin())) {
        current = working;
        from = working_directories_.size();
    } else {
        TRY(directories_.root(current));
    }
    for (std::size_t i = from; i < parsed.directories.size(); ++i) {
        Directory* next = nullptr;
        TRY(directories_.enter_by_component(*current, parsed.directories[i], next));
        current = next;
    }
    directory = current;
    // A final dot name belongs to the directory part, so the last component becomes empty, which
    // locate_exact answers with file not found. Such a path is not remembered, because
    // directory_text lacks the dots and is no key for it.
    if (dotted)
        last_at = path.size();
    else
        paths_.remember(directory_text, current);
    return success;
}

Status HostFiles::locate_exact(std::string_view path, FoundEntry& entry) {
    hosted::LastComponent last_component;
    TRY(directory_of(path, entry.directory, last_component));
    std::string_view last = path.substr(last_component.at);
    if (last.empty() || last_component.wildcards) return failures_.dos(dos_error::file_not_found);
    bool found = false;
    TRY(look_up_entry(directories_, looks_, *entry.directory, last, entry.host_name, entry.look,
                      found));
    if (!found) return failures_.dos(dos_error::file_not_found);
    // When the path does not fit, valid is false, yet the entry can still be used by this caller.
    entry.valid = entry.path.assign(path);
    return success;
}

// ---- Find, delete, open ------------------------------------------------------------------

Status HostFiles::find_first(const char* specification, std::uint16_t attributes) {
    std::string_view text(specification);
    // Otherwise a reason left by an earlier lookup could be taken for this search's.
    directories_.forget_not_found_reason();
    Directory* directory = nullptr;
    hosted::LastComponent last;
    if (Status found = directory_of(text, directory, last); !found) {
        // searches_.first is not reached to replace the earlier search, so that one is given up
        // here.
        searches_.abandon();
        return found;
    }
    return searches_.first(*directory, text.substr(last.at), last.wildcards,
                           text.substr(0, last.at), attributes);
}

// The fresh look goes into a local entry, so the kept one can be dropped before the deletion
// without affecting it.
Status HostFiles::delete_unfound(const char* path) {
    FoundEntry looked;
    TRY(locate_exact(path, looked));
    searches_.forget_found();
    return delete_entry(looked, path);
}

Status HostFiles::judge_deletion(const FoundEntry& entry, int directory_fd, const char* path) {
    // What unlinkat asks of the directory; root passes the permission bits as it would there.
    if (::faccessat(directory_fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return failures_.from_errno(errno);
    Directory& directory = *entry.directory;
    // The file stays on disk, so both steps are needed: judged_deleted rejects the name even when
    // a look finds it, and deleted() takes it out of the view and notes it for later readings.
    directory.judged_deleted.emplace(entry.host_name.view());
    directories_.deleted(directory, entry.host_name);
    judged_paths_.add(host_path_of(path, entry.host_name.view()));
    return success;
}

// Swaps each DOS component for its host name while walking down. With A\B as working directory and
// host names equal to the DOS ones, C:\A\B\C\F gives C/F and C:\D\F gives /D/F.
std::string HostFiles::host_path_of(std::string_view dos_path, std::string_view host_name) {
    // Questions, not DOS calls: the extended error stays what the judgement left.
    std::uint16_t kept_extended_error = failures_.extended_error();
    Directory* working = nullptr;
    const std::string* working_text = nullptr;
    bool has_working = directories_.working(working, working_text).ok();
    hosted::DosPath parsed;
    bool parsed_ok =
        hosted::parse_dos_path(dos_path, has_working ? std::string_view(*working_text) : "", parsed)
            .ok();
    std::string shown;
    if (parsed_ok) {
        bool under = has_working && parsed.directories.size() >= working_directories_.size() &&
                     std::equal(working_directories_.begin(), working_directories_.end(),
                                parsed.directories.begin());
        Directory* current = under ? working : nullptr;
        if (!under && !directories_.root(current).ok()) current = nullptr;
        if (!under) shown = "/";
        bool straight = !under;
        for (std::size_t i = under ? working_directories_.size() : 0; i < parsed.directories.size();
             ++i) {
            const std::string& component = parsed.directories[i];
            std::string_view host = component;
            bool found = false;
            // A component without a known host name, or below a directory that could not be
            // entered, is shown as the DOS path spells it, so a failed lookup still yields a
            // readable path.
            if (current != nullptr &&
                directories_.host_name_of(*current, component, host, found).ok() && found)
                shown.append(host);
            else
                shown.append(component);
            // The view may change while the next directory is entered.
            std::string host_text(found ? host : std::string_view());
            shown.push_back('/');
            Directory* next = nullptr;
            if (current == nullptr ||
                !directories_.enter_by_component(*current, component, next).ok())
                next = nullptr;
            // Reached by its own names from the root, not through a link: once that is the
            // working directory, the rest is shown relative to it however it was spelt.
            straight = straight && next != nullptr && next->parent == current &&
                       next->host_name == host_text;
            if (straight && next == working) shown.clear();
            current = next;
        }
    }
    shown.append(host_name);
    failures_.restore(kept_extended_error);
    return shown;
}

Outcome<std::uint16_t> HostFiles::open_file(const char* path, std::uint8_t access_mode) {
    // The low three bits must be 0, which is read access: 0x01 and 0x02 are refused, while 0x40
    // passes because higher bits are not tested.
    if ((access_mode & 0x07) != 0) return failures_.dos(dos_error::invalid_access_code);
    FoundEntry entry;
    TRY(locate_exact(path, entry));
    int fd = TRY(directories_.descriptor(*entry.directory));
    return handles_.open(fd, entry.host_name.c_str());
}

bool HostFiles::names_open_file(std::uint16_t handle, const char* dos_path) {
    std::optional<FileIdentity> open = handles_.identity(handle);
    if (!open) return false;
    // A look that brought no identity counts as not open.
    auto is_open = [&](const FoundEntry& entry) {
        return entry.look.identity && *entry.look.identity == *open;
    };
    if (const FoundEntry* found = searches_.found(dos_path)) return is_open(*found);
    // A question, not a DOS call: the extended error stays what the last call left.
    std::uint16_t kept_extended_error = failures_.extended_error();
    FoundEntry looked;
    bool located = locate_exact(dos_path, looked).ok();
    failures_.restore(kept_extended_error);
    if (!located) return false;
    // Judged before the entry is moved away, since its contents cannot be relied on afterwards.
    bool named = is_open(looked);
    // Looked at here, it is kept for its deletion (when its path fits, see FoundEntry).
    searches_.keep(std::move(looked));
    return named;
}

} // namespace tidyrun::posix
