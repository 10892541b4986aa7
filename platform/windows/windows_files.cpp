/*
 * Answers DOS-style file calls (current drive and directory, find first and next, open, delete)
 * with Win32 ones. A path goes through directory_of, which gives a Directory and the place of the
 * last component; an exact name is then looked up by named_in, while a pattern is walked over the
 * directory's view by advance. The match lands in found_, which a following names_open_file or
 * delete_file with the same path text takes up instead of looking again, along with the deletion
 * handle it may hold. Text that reads differently in two code pages is tried both ways, and
 * refused where the readings reach different files.
 */
#include "platform/windows/windows_files.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/dos_paths.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows/windows_paths.hpp"

namespace tidyrun::windows {

namespace {

using hosted::is_separator;

char upper_letter(char c) {
    return dos_names::upper(c);
}

/// A host path "X:\A\B" or "X:\": its drive letter and its components.
bool split_host_path(std::string_view path, char& drive, std::vector<std::string>& components) {
    if (path.size() < 3 || path[1] != ':' || !is_separator(path[2])) return false;
    drive = upper_letter(path[0]);
    if (drive < 'A' || drive > 'Z') return false;
    components.clear();
    std::size_t start = 3;
    // The loop runs one step past the last character, so that a component with no separator after
    // it is still closed. Empty components are dropped: "C:\A\\B\" gives A and B, and "C:\" gives
    // none.
    for (std::size_t at = 3; at <= path.size(); ++at)
        if (at == path.size() || is_separator(path[at])) {
            if (at > start) components.emplace_back(path.substr(start, at - start));
            start = at + 1;
        }
    return true;
}

/// Whether a failure says only that the path names nothing there.
bool names_nothing(const Status& status) {
    // A critical failure is answered no, like a success: callers try or weigh the other reading of
    // a name only on yes, so a critical failure goes back to the program instead of passing for a
    // missing file.
    if (status.ok() || status.is_critical()) return false;
    std::uint16_t code = status.dos_error_code();
    return code == dos_error::file_not_found || code == dos_error::path_not_found ||
           code == dos_error::no_more_files;
}

} // namespace

WindowsFiles::~WindowsFiles() {
    forget_found();
}

// ---- Drives and working directories --------------------------------------------------------

Outcome<char> WindowsFiles::current_drive_letter() {
    // The process's current directory, "X:\..." on a drive, "\\SERVER\..." on a network.
    std::wstring path(GetCurrentDirectoryW(0, nullptr), L'\0');
    // The first call's size counts the closing null and this one's does not, so a size that
    // reaches the buffer's means the directory grew longer between the two calls. The test for
    // less than 2 comes first because it guards path[1].
    DWORD size = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (size < 2 || size >= path.size() || path[1] != L':')
        return directories_.dos(dos_error::invalid_drive);
    char drive = upper_letter(static_cast<char>(path[0]));
    if (drive < 'A' || drive > 'Z') return directories_.dos(dos_error::invalid_drive);
    return drive;
}

// Counts from 0, so C is 2. The drive arguments of disk_free_space and current_directory count
// from 1 instead, with 0 for the current drive, so C is 3 there.
Outcome<std::uint8_t> WindowsFiles::current_drive() {
    char drive = TRY(current_drive_letter());
    return static_cast<std::uint8_t>(drive - 'A');
}

// A drive that does not exist, or a number above 26, is a successful call that returns 0xFFFF. The
// one failure passed on is that of finding the current drive's letter, when drive is 0.
Outcome<std::uint16_t> WindowsFiles::disk_free_space(std::uint8_t drive) {
    char letter = 0;
    if (drive == 0) {
        letter = TRY(current_drive_letter());
    } else if (drive <= 26) {
        letter = static_cast<char>('A' + drive - 1);
    } else {
        return std::uint16_t{0xFFFF};
    }
    wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
    // Only AX is given back, and the core uses it only to learn that the drive exists.
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return std::uint16_t{0xFFFF};
    return std::uint16_t{8};
}

// Worked out at the first need of a drive and kept, failures included, so a later change of the
// process's directory is not seen here. After a failure the components gathered so far remain, so
// outcome must be checked before they are used; directory is filled in last, when the whole walk
// has succeeded.
const WindowsFiles::Working& WindowsFiles::working(char drive) {
    auto known = working_.find(drive);
    if (known != working_.end()) return known->second;
    Working& found = working_[drive];
    // The drive's own current directory: the process's for its drive, else the one
    // Windows keeps for each drive.
    wchar_t relative[] = {static_cast<wchar_t>(drive), L':', L'.', 0};
    std::wstring wide(32768, L'\0');
    DWORD size = GetFullPathNameW(relative, static_cast<DWORD>(wide.size()), wide.data(), nullptr);
    char letter = 0;
    std::vector<std::string> components;
    // A size of 0 is a failure, and one that reaches the buffer's is a path that did not fit. An
    // answer on another drive is refused too, since its components would otherwise be walked from
    // the wrong root.
    if (size == 0 || size >= wide.size() ||
        !split_host_path(utf8_from_wide(std::wstring_view(wide.data(), size)), letter,
                         components) ||
        letter != drive) {
        found.outcome = directories_.dos(dos_error::invalid_drive);
        return found;
    }
    Directory* directory = nullptr;
    if (Status rooted = directories_.root(drive, directory); !rooted) {
        found.outcome = rooted;
        return found;
    }
    for (const std::string& component : components) {
        Directory* next = nullptr;
        Status entered = directories_.enter(*directory, component, next);
        std::optional<std::string_view> dos_name;
        // Windows gives the path in host names, but DOS paths are compared and shown in DOS names,
        // so each component is translated through the view of the directory that holds it. One
        // without a DOS name makes the whole working directory unusable, as no DOS path could
        // spell it.
        if (entered) dos_name = directory->view.dos_name(next->host_name);
        if (!entered || !dos_name) {
            found.outcome = directories_.dos(dos_error::invalid_drive);
            return found;
        }
        found.components.emplace_back(*dos_name);
        // The separator goes between names and not before the first: C:\A\B is kept as "A\B", and
        // a drive's root as an empty text.
        if (!found.dos_path.empty()) found.dos_path.push_back('\\');
        found.dos_path.append(*dos_name);
        directory = next;
    }
    directory->pinned = true;
    found.directory = directory;
    return found;
}

Status WindowsFiles::current_directory(std::uint8_t drive, std::span<char> buffer) {
    char letter = 0;
    if (drive == 0) {
        Outcome<char> current = current_drive_letter();
        if (!current) return directories_.dos(dos_error::invalid_drive);
        letter = current.value();
    } else if (drive <= 26) {
        letter = static_cast<char>('A' + drive - 1);
    } else {
        return directories_.dos(dos_error::invalid_drive);
    }
    const Working& found = working(letter);
    // Whatever stopped working(), the caller is told invalid drive, and so it is when the path
    // cannot be given in the buffer.
    if (!found.outcome || !hosted::give_current_directory(found.dos_path, buffer))
        return directories_.dos(dos_error::invalid_drive);
    return success;
}

// ---- Paths -------------------------------------------------------------------------------

Status WindowsFiles::directory_of(std::string_view path, Directory*& directory,
                                  hosted::LastComponent& last) {
    // On success, last.at is an index into the path as given, so callers cut the last component
    // out of their own text with it. Wildcards in that component are reported, not refused, since
    // what they mean depends on the call.
    last = hosted::last_component_of(path);
    char drive = 0;
    std::string_view rest = path;
    if (path.size() >= 2 && path[1] == ':') {
        drive = upper_letter(path[0]);
        if (drive < 'A' || drive > 'Z') return directories_.dos(dos_error::path_not_found);
        rest.remove_prefix(2);
    } else {
        drive = TRY(current_drive_letter());
    }
    if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1]))
        return directories_.dos(dos_error::path_not_found); // a network path
    bool relative = rest.empty() || !is_separator(rest.front());
    // A failed working directory stops only paths that need it: "C:X" or a bare "C:" is refused,
    // while "C:\X" goes on from the root.
    const Working& home = working(drive);
    if (relative && !home.outcome) return directories_.dos(dos_error::path_not_found);
    hosted::DosPath parsed;
    // last.at counts from the start of path, but rest may have lost its drive, hence the
    // subtraction. For "C:\A\B\*.TXT", last.at is 7 and two characters were removed, so the first
    // 5 characters of rest, "\A\B\", are parsed.
    Status parsed_ok = hosted::parse_dos_path(
        rest.substr(0, last.at - (path.size() - rest.size())),
        home.outcome ? std::string_view(home.dos_path) : std::string_view(), parsed);
    if (!parsed_ok) return directories_.dos(parsed_ok.dos_error_code());
    // The parse took the text before the last component: its own last is a directory.
    if (!parsed.last.empty()) parsed.directories.push_back(parsed.last);
    std::string_view last_text = path.substr(last.at);
    // A final "." or ".." names a directory, not an entry in one. Moving last.at to the end leaves
    // callers an empty component, which exact_entry and find_reading answer as nothing found. At
    // the root there is nothing to pop, so ".." stays there.
    if (last_text == "." || last_text == "..") {
        if (last_text == ".." && !parsed.directories.empty()) parsed.directories.pop_back();
        last.at = path.size();
    }
    Directory* current = nullptr;
    std::size_t from = 0;
    // Where the path begins with the working directory's components, the walk starts there: with
    // A\B as the working directory, A\B\C enters C alone. outcome is tested first, because a
    // failed working directory may hold some components but no directory.
    if (home.outcome && parsed.directories.size() >= home.components.size() &&
        std::equal(home.components.begin(), home.components.end(), parsed.directories.begin())) {
        current = home.directory;
        from = home.components.size();
    } else {
        TRY(directories_.root(drive, current));
    }
    for (std::size_t i = from; i < parsed.directories.size(); ++i) {
        Directory* next = nullptr;
        TRY(directories_.enter(*current, parsed.directories[i], next));
        current = next;
    }
    directory = current;
    return success;
}

// Fills in the entry but leaves path and valid to locate_exact, which may still discard it for the
// other reading. The directory may be set even when this fails, so an entry is not to be used on
// the strength of that. A pattern counts as not found, so opening or deleting by wildcards reaches
// no file.
Status WindowsFiles::exact_entry(std::string_view reading, FoundEntry& entry) {
    std::string path = win32_path_text(reading);
    hosted::LastComponent last;
    TRY(directory_of(path, entry.directory, last));
    std::string_view component = std::string_view(path).substr(last.at);
    if (component.empty() || last.wildcards) return directories_.dos(dos_error::file_not_found);
    bool found = false;
    TRY(named_in(*entry.directory, component, entry, found));
    return found ? success : directories_.dos(dos_error::file_not_found);
}

// Success with found false means that nothing usable has the name; the caller picks the DOS error,
// file not found in exact_entry and no more files in find_reading. The device test comes before
// the lookup, because Win32 takes such a name for the device whatever the directory holds.
Status WindowsFiles::named_in(Directory& directory, std::string_view component, FoundEntry& entry,
                              bool& found) {
    found = false;
    if (is_device_name(component)) {
        note_device(component);
        return success;
    }
    TRY(directories_.named_entry(directory, component, entry.host_name, entry.look, found));
    // An alias of a host name that Win32 cannot name as a file.
    if (found && is_device_name(entry.host_name)) {
        note_device(entry.host_name);
        found = false;
    }
    return success;
}

void WindowsFiles::note_device(std::string_view name) {
    directories_.not_found_reason().assign(1, '\'').append(name).append(
        "' is a device name, never a file");
}

// With one reading, its outcome is the answer. With two, the second is tried unless the first
// failed for a reason other than a missing name. One hit is taken, two hits must be the same
// entry, and two misses give the first reading's error.
Status WindowsFiles::locate_exact(std::string_view given, FoundEntry& entry) {
    ListReadings readings = list_readings(given);
    Status first = exact_entry(readings.first, entry);
    if (readings.second.empty() || !(first.ok() || names_nothing(first))) {
        if (first.ok()) {
            entry.path.assign(given);
            entry.valid = true;
        }
        return first;
    }
    FoundEntry other;
    Status second = exact_entry(readings.second, other);
    if (!second.ok() && !names_nothing(second)) return second;
    if (!second.ok() && !first.ok()) return directories_.dos(first.dos_error_code());
    if (!first.ok()) entry = std::move(other);
    // Two hits on different entries are refused as not found, since choosing one could delete a
    // file the program did not mean. Emptying the entry keeps a later call from taking up the
    // first hit.
    if (first.ok() && second.ok() &&
        (other.directory != entry.directory || other.host_name != entry.host_name)) {
        note_two_readings(readings, entry.host_name, other.host_name);
        entry = FoundEntry{};
        return directories_.dos(dos_error::file_not_found);
    }
    // One reading may have missed and left its reason; as the name was found after all, that
    // reason must not be shown.
    directories_.forget_not_found_reason();
    entry.path.assign(given);
    entry.valid = true;
    return success;
}

void WindowsFiles::note_two_readings(const ListReadings& readings, std::string_view first,
                                     std::string_view second) {
    directories_.not_found_reason()
        .assign("in code page ")
        .append(std::to_string(readings.first_code_page))
        .append(" it names '")
        .append(first)
        .append("', in code page ")
        .append(std::to_string(readings.second_code_page))
        .append(" '")
        .append(second)
        .append("': two different files");
}

// ---- Find first and next -------------------------------------------------------------------

void WindowsFiles::fill_record(std::string_view name, const Look& look) {
    hosted::fill_find_record(slots_.record(), name, look);
}

// The deletion handle belongs to found_, and assigning over the entry does not close it. Once
// open_for_deletion may have run, found_ must be emptied through here, or the handle stays open
// and keeps hold of the file.
void WindowsFiles::forget_found() {
    if (found_.deletion_handle != nullptr) CloseHandle(found_.deletion_handle);
    found_ = FoundEntry{};
}

// Can be called again on the same search: done makes sure search_ends answers search_starts just
// once. A second call would take the unsigned count below zero, and the directory's view would
// then look busy for good. A search for an exact name has no directory set, so nothing is counted
// down for it.
void WindowsFiles::end(Search& search) {
    if (!search.done && search.directory != nullptr) directories_.search_ends(*search.directory);
    search.done = true;
}

Status WindowsFiles::find_first(const char* specification, std::uint16_t attributes) {
    forget_found();
    directories_.forget_not_found_reason();
    Search& search = slots_.start(0, [this](Search& held) { end(held); });
    std::string_view given(specification);
    ListReadings readings = list_readings(given);
    if (readings.second.empty()) return find_reading(search, readings.first, given, attributes);

    // Two readings of the bytes: the OEM one where it reaches anything, else the ANSI one,
    // and nothing where both reach something that is not one file.
    Search probe;
    Status probed = find_reading(probe, readings.second, given, attributes);
    end(probe);
    if (!probed.ok() && !names_nothing(probed)) return probed;
    // The probe's match is put aside for the comparison below. Plain assignment is enough to empty
    // found_ here, as no deletion handle has been opened since forget_found above.
    FoundEntry second = found_;
    found_ = FoundEntry{};
    Status first = find_reading(search, readings.first, given, attributes);
    if (first.ok() && probed.ok()) {
        // Only an exact name leaves the search done after a success. For patterns, even the same
        // first match is refused, since the two readings could part at a later one.
        if (search.done && second.directory == found_.directory &&
            second.host_name == found_.host_name)
            return first; // an exact name that both readings give
        note_two_readings(readings, found_.host_name, second.host_name);
        end(search);
        forget_found();
        return directories_.dos(dos_error::no_more_files);
    }
    if (first.ok()) directories_.forget_not_found_reason(); // the probe's, of a reading not taken
    if (first.ok() || !names_nothing(first)) return first;
    if (!probed.ok()) return directories_.dos(first.dos_error_code());
    end(search);
    directories_.forget_not_found_reason();
    // The probe has been ended and was not the slot's search, so the second reading is run again
    // in the slot, where find_next will resume it.
    return find_reading(search, readings.second, given, attributes);
}

Status WindowsFiles::find_reading(Search& search, std::string_view reading, std::string_view given,
                                  std::uint16_t attributes) {
    std::string path = win32_path_text(reading);
    Directory* directory = nullptr;
    hosted::LastComponent last;
    TRY(directory_of(path, directory, last));
    // The slot counts drives from 1: C gives 'C' - 'A' + 1 = 3.
    slots_.set_drive(static_cast<std::uint8_t>(directory->drive - 'A' + 1));
    std::string_view component = std::string_view(path).substr(last.at);
    // The component is empty when the path ends in a separator, "." or "..". A request for the
    // volume label alone finds nothing, while one with other attribute bits beside it goes on as a
    // search for files.
    if (component.empty() || attributes == attribute::volume_label)
        return directories_.dos(dos_error::no_more_files);
    search.attributes = attributes;
    // The core names a match by the text it gave before the last component and the match's
    // host name.
    std::string_view given_prefix = given.substr(0, hosted::last_component_of(given).at);

    if (!last.wildcards) {
        bool found = false;
        TRY(named_in(*directory, component, found_, found));
        if (!found || !hosted::accepted(found_.look.attributes, attributes))
            return directories_.dos(dos_error::no_more_files);
        // An exact match is recorded under the spelling the program gave, where a pattern's match
        // gets its DOS name from the walk. The search is not started, so no directory is held for
        // it.
        fill_record(component, found_.look);
        found_.directory = directory;
        found_.path.assign(given_prefix).append(found_.host_name);
        found_.valid = true;
        return success;
    }

    search.walk.start(component, directories_.name_rules());
    const hosted::DosView* view = nullptr;
    TRY(directories_.view(*directory, true, view));
    // Set only once the view is there: a failure above leaves nothing to count down. From here on,
    // end() must be reached for the count raised by search_starts to fall again, and until then
    // the view stays in memory for find_next to walk on in.
    search.directory = directory;
    search.path_prefix.assign(given_prefix);
    search.done = false;
    directories_.search_starts(*directory);
    return advance(search);
}

Status WindowsFiles::find_next() {
    forget_found();
    Search* search = slots_.resumed();
    if (search == nullptr || search->done) return directories_.dos(dos_error::no_more_files);
    return advance(*search);
}

Status WindowsFiles::advance(Search& search) {
    Directory& directory = *search.directory;
    while (std::optional<std::string_view> host_name = search.walk.next(directory.view)) {
        // A device in every folder, never a file, whatever the folder holds.
        if (is_device_name(*host_name)) continue;
        // Copied before anything else, since the walk hands out a view of the name and forget()
        // below takes that name out of the directory's view.
        found_.host_name.assign(*host_name);
        bool gone = false;
        if (Status looked = directories_.look(directory, found_.host_name, found_.look, gone);
            !looked) {
            end(search);
            return looked;
        }
        if (gone) {
            directories_.forget(directory, found_.host_name);
        } else if (hosted::accepted(found_.look.attributes, search.attributes)) {
            fill_record(search.walk.dos_name(), found_.look);
            found_.directory = &directory;
            // This is the text delete_file compares with. A search for "B\*.TXT" that meets the
            // host name Notes.txt gives "B\Notes.txt", and a deletion of just that text needs no
            // second lookup.
            found_.path.assign(search.path_prefix).append(found_.host_name);
            found_.valid = true;
            return success;
        }
    }
    end(search);
    return directories_.dos(dos_error::no_more_files);
}

// ---- Delete, open --------------------------------------------------------------------------

void WindowsFiles::open_for_deletion(FoundEntry& entry) {
    // Tried once per entry, whether it succeeds or fails: names_open_file may have opened the
    // entry already, and delete_entry then goes on with that same handle or that same failure.
    if (entry.deletion_handle != nullptr || entry.open_failure) return;
    // The directory's path starts with "\\?\", so Win32 passes the name on as it is, without
    // trimming dots or spaces at its end. FILE_FLAG_BACKUP_SEMANTICS below is what allows a
    // directory, or a link to one, to be opened at all.
    std::wstring path = entry.directory->path + wide_from_utf8(entry.host_name);
    // The entry itself, a link included, never what a link leads to.
    HANDLE handle =
        CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // The raw error is kept in the entry because names_open_file puts the last failure back as
        // it was; delete_entry raises it anew from here.
        entry.open_error = GetLastError();
        entry.open_failure = directories_.from_error(entry.open_error);
        return;
    }
    entry.deletion_handle = handle;
}

bool WindowsFiles::still_there(const FoundEntry& entry, const FileIdentity& identity) {
    // Wine removes the file only at the close, in its server, and a host that refuses then
    // (a read-only mount) is told nobody. Windows refuses at the open or the disposition,
    // so there the question is not asked: under Wine a look for a name that has gone reads
    // its whole directory.
    static const bool under_wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!under_wine) return false;
    std::wstring path = entry.directory->path + wide_from_utf8(entry.host_name);
    HANDLE again = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A name that cannot be opened again counts as gone. One that can is compared by identity, so
    // a new file made under the same name in the meantime is not taken for the old one.
    if (again == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool same = GetFileInformationByHandle(again, &info) &&
                FileIdentity{info.dwVolumeSerialNumber,
                             (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                                 info.nFileIndexLow} == identity;
    CloseHandle(again);
    return same;
}

Status WindowsFiles::delete_file(const char* path) {
    if (!found_.valid || found_.path != path) directories_.forget_not_found_reason();
    // The comparison is of exact text: a path in another case or with another prefix drops the
    // kept match, and its handle with it, and is looked up afresh.
    if (!found_.valid || found_.path != path) {
        forget_found();
        TRY(locate_exact(path, found_));
    }
    Status deleted = delete_entry(found_);
    // delete_entry returns early from several places with the handle still open; it is closed here
    // for all of them, and after a dry run's judgement too.
    forget_found();
    return deleted;
}

Status WindowsFiles::delete_entry(FoundEntry& entry) {
    // These tests use the look taken when the name was found, which sees through links, so a link
    // to a directory is refused here. The handle's own attributes are tested again below, as the
    // entry may have changed since.
    if (entry.look.attributes & attribute::directory)
        return directories_.dos(dos_error::file_not_found);
    if (entry.look.attributes & attribute::read_only)
        return directories_.dos(dos_error::access_denied);
    Directory& directory = *entry.directory;
    open_for_deletion(entry);
    if (entry.open_failure) {
        // Another process removed the file after it was found, so the name leaves the view and
        // later searches do not offer it.
        if (entry.open_error == ERROR_FILE_NOT_FOUND)
            directories_.forget(directory, entry.host_name);
        return directories_.from_error(entry.open_error);
    }
    HANDLE handle = entry.deletion_handle;
    // What the handle holds now, which is what would be deleted.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return directories_.from_error(GetLastError());
    bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // A link's own directory bit is let pass: one that leads to a directory was refused by the
    // look above, and one that leads nowhere counts as an ordinary file and can be deleted.
    if (!link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return directories_.dos(dos_error::file_not_found);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return directories_.dos(dos_error::access_denied);
    FileIdentity identity{info.dwVolumeSerialNumber,
                          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                              info.nFileIndexLow};
    // The open list file, reached by a name the open-file check did not know (a file
    // swapped in since): in use.
    if (handles_.holds(identity)) return directories_.from_error(ERROR_SHARING_VIOLATION);
    // Placed after the open and the tests, so a dry run meets the same refusals as a real one up
    // to this point. The handle is later closed without a disposition, which leaves the file in
    // place.
    if (dry_run_) {
        directories_.judged(directory, entry.host_name);
        judged_paths_.add(shown_path(directory, entry.host_name));
        return success;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return directories_.from_error(GetLastError());
    // The disposition only marks the file, which goes when its handles are closed; still_there
    // would otherwise find it through our own. The field is cleared so that forget_found does not
    // close the handle twice.
    CloseHandle(handle);
    entry.deletion_handle = nullptr;
    directories_.deleted(directory, entry.host_name);
    if (still_there(entry, identity)) return directories_.from_error(ERROR_WRITE_PROTECT);
    return success;
}

std::string WindowsFiles::shown_path(const Directory& directory, std::string_view host_name) {
    // Relative when the directories the search went through lead down from the working
    // directory of the current drive, else absolute.
    Outcome<char> drive = current_drive_letter();
    const Directory* home = drive ? working(drive.value()).directory : nullptr;
    std::string below;
    // Climbs from the directory towards the root, putting each name in front. With C:\A as the
    // working directory and F.TXT in C:\A\B, it adds "B\", meets A and returns "B\F.TXT". If the
    // climb never meets the working directory, the absolute form is used.
    for (const Directory* at = &directory; at != nullptr; at = at->parent) {
        if (at == home) return below + std::string(host_name);
        if (at->parent != nullptr) below.insert(0, at->host_name + "\\");
    }
    return directory.shown + std::string(host_name);
}

Outcome<std::uint16_t> WindowsFiles::open_file(const char* path, std::uint8_t access_mode) {
    // The low three bits of a DOS open mode are the access wanted, and anything but 0, reading, is
    // refused. The sharing bits above them are ignored: 0x40 is accepted, 0x42 is not.
    if ((access_mode & 0x07) != 0) return directories_.dos(dos_error::invalid_access_code);
    // An entry of its own, so that opening a file leaves the last match in found_ for a deletion
    // to come.
    FoundEntry entry;
    TRY(locate_exact(path, entry));
    if (entry.look.attributes & attribute::directory)
        return directories_.dos(dos_error::access_denied);
    return handles_.open(entry.directory->path + wide_from_utf8(entry.host_name));
}

bool WindowsFiles::names_open_file(std::uint16_t handle, const char* dos_path) {
    std::optional<FileIdentity> open = handles_.identity(handle);
    if (!open) return false;
    // A question, not a DOS call: the extended error stays what the last call left.
    WindowsDirectories::LastFailure kept = directories_.last_failure();
    if (!found_.valid || found_.path != dos_path) {
        forget_found();
        if (!locate_exact(dos_path, found_)) {
            forget_found();
            directories_.restore(kept);
            return false;
        }
    }
    // The handle stays in found_ after the answer, so a delete_file with the same path deletes the
    // very file that was compared here.
    open_for_deletion(found_);
    directories_.restore(kept);
    BY_HANDLE_FILE_INFORMATION info;
    // A file that cannot be opened or read is answered no; the deletion that follows meets the
    // kept open failure itself and reports it.
    if (found_.deletion_handle == nullptr ||
        !GetFileInformationByHandle(found_.deletion_handle, &info))
        return false;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow} == *open;
}

} // namespace tidyrun::windows
