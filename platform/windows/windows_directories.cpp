/*
 * Answers lookups in Windows folders from cached listings, in DOS's terms. A path is walked from
 * root through enter, which resolves a component with named_entry in its parent's view; view lists
 * a folder on first use, and look reads one entry's present state from the disk. Listed folders
 * share a byte budget and stand in recent_ in order of use. Deleted and judged names belong to the
 * folder itself rather than to a path, so that several paths to one folder lose a name together.
 */
#include "platform/windows/windows_directories.hpp"

#include <windows.h>

#include <utility>

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/exact_names.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/windows/errors.hpp"
#include "platform/windows/wide_text.hpp"

namespace tidyrun::windows {

namespace {

// Windows keeps these five attributes at DOS's bit positions, so a mask is enough: 2020h (archive,
// not content indexed) becomes 20h.
constexpr std::uint8_t dos_attribute_bits = attribute::read_only | attribute::hidden |
                                            attribute::system | attribute::directory |
                                            attribute::archive;

std::uint64_t ticks_of(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

/// The look's fields from what Windows gives of a file.
void stamp(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& written, Look& look) {
    look.attributes = static_cast<std::uint8_t>(attributes & dos_attribute_bits);
    // DOS sizes have 32 bits. A file of 5 GiB has a high half of 1 and would pass for 1 GiB by its
    // low half alone, so it gets the largest size instead.
    look.size = size_high != 0 ? 0xFFFFFFFFu : size_low;
    FILETIME local{};
    WORD date = 0;
    WORD time = 0;
    // DOS dates run from 1980 to 2107; a time outside them does not convert, and the look keeps
    // the date and time it came with.
    if (FileTimeToLocalFileTime(&written, &local) && FileTimeToDosDateTime(&local, &date, &time)) {
        look.date = date;
        look.time = time;
    }
}

// Other reparse tags do not redirect to another path, so their entries are taken as they stand.
bool is_link_tag(DWORD tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

/// The reparse tag of an entry that has one, 0 when it cannot be read.
DWORD reparse_tag_of(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE found =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) return 0;
    FindClose(found);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
}

/// The short name a volume gives a name, upper case; empty where it gives none.
std::string short_name_of(const WIN32_FIND_DATAW& data) {
    std::string name = utf8_from_wide(data.cAlternateFileName);
    for (char& c : name) c = dos_names::upper(c);
    return name;
}

} // namespace

Status WindowsDirectories::from_error(std::uint32_t error, bool character_device) {
    hosted::HostFailure failure = failure_from_windows_error(error, character_device);
    last_ = {error, failure.extended_error};
    host_error_ = error;
    return failure.status;
}

// A failure in DOS's terms alone: host_error_ is cleared, so that the Windows error of an earlier
// call is not taken for its reason.
Status WindowsDirectories::dos(std::uint16_t code) {
    last_ = {0, code};
    host_error_ = 0;
    return Status::dos_error(code);
}

Status WindowsDirectories::root(char drive, Directory*& directory) {
    std::unique_ptr<Directory>& known = roots_[drive];
    if (!known) {
        wchar_t root_path[] = {static_cast<wchar_t>(drive), L':', L'\\', 0};
        if (GetDriveTypeW(root_path) == DRIVE_NO_ROOT_DIR) {
            roots_.erase(drive);
            return dos(dos_error::path_not_found);
        }
        known = std::make_unique<Directory>();
        known->path = std::wstring(L"\\\\?\\") + root_path;
        known->shown = std::string{drive, ':', '\\'};
        known->drive = drive;
    }
    directory = known.get();
    return success;
}

// Succeeds even when the time cannot be read: it is then 0, which view compares like any other
// time.
Status WindowsDirectories::write_time(const Directory& directory, std::uint64_t& time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    time = 0;
    if (GetFileAttributesExW(directory.path.c_str(), GetFileExInfoStandard, &data))
        time = ticks_of(data.ftLastWriteTime);
    return success;
}

Status WindowsDirectories::list(Directory& directory) {
    // The time first: a change made while the names are read is then seen next time.
    std::uint64_t time = 0;
    TRY(write_time(directory, time));
    std::string names;
    std::string short_names;
    WIN32_FIND_DATAW data;
    std::wstring all = directory.path + L"*";
    // The standard level is needed here, as the basic one leaves out the short names.
    HANDLE found =
        FindFirstFileExW(all.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // An empty root folder has no "." or ".." entry, so finding nothing there means an empty
        // listing, not a failure.
        if (error != ERROR_FILE_NOT_FOUND) return from_error(error);
    } else {
        do {
            std::wstring_view wide = data.cFileName;
            if (wide == L"." || wide == L"..") continue;
            std::string name = utf8_from_wide(wide);
            // A skipped entry must be left out of both lists: they run in step, one NUL-ended item
            // per file, with an empty item where the volume gives no short name.
            if (name.empty() || is_judged(directory, name)) continue;
            names.append(name).push_back('\0');
            short_names.append(short_name_of(data)).push_back('\0');
        } while (FindNextFileW(found, &data));
        DWORD error = GetLastError();
        FindClose(found);
        // A listing broken off halfway is dropped whole; the view has not been touched yet and
        // keeps its former names.
        if (error != ERROR_NO_MORE_FILES) return from_error(error);
    }
    ++counters_.listings;
    // The old footprint must come off before the view changes, as it could not be known
    // afterwards. An unlisted folder has nothing counted.
    counters_.view_bytes_now -= directory.listed ? directory.view.footprint() : 0;
    if (!directory.listed) directory.view.set_name_case(*rules_.name_case);
    // Named as if the run had deleted nothing, so that no alias moves to another file.
    if (const hosted::DeletedNames& deleted = folder_names(directory).deleted; !deleted.empty())
        directory.view.update(std::move(names), deleted.all(), short_names);
    else
        directory.view.update_with_short_names(std::move(names), short_names);
    counters_.view_bytes_now += directory.view.footprint();
    // A folder stands in recent_ exactly while it is listed, so a fresh listing of a listed one
    // must not enter it again.
    if (!directory.listed) {
        recent_.push_front(&directory);
        directory.recent = recent_.begin();
    }
    directory.listed = true;
    directory.noted_write_time = time;
    directory.own_changes = false;
    make_room();
    return success;
}

// splice moves the list node itself, so directory.recent stays valid and now points to the front.
void WindowsDirectories::used(Directory& directory) {
    if (directory.recent != recent_.begin())
        recent_.splice(recent_.begin(), recent_, directory.recent);
}

// Drops views from the least recently used end until the total fits. With a limit of 100 and views
// of 60, 30 and 40 from front to back, only the 40 goes. Pinned folders and those with searches
// under way are passed over, so the total may stay above the limit. The Directory itself remains,
// since others point to it, and is listed again when next needed.
void WindowsDirectories::make_room() {
    for (auto at = recent_.end();
         counters_.view_bytes_now > view_bytes_ && at != recent_.begin();) {
        --at;
        Directory& directory = **at;
        if (at == recent_.begin()) break; // the one just used keeps its view
        if (directory.pinned || directory.searches != 0) continue;
        counters_.view_bytes_now -= directory.view.footprint();
        directory.view.forget_all();
        directory.listed = false;
        // erase gives the place behind the dropped node, so the next step back lands on the next
        // more recently used folder.
        at = recent_.erase(at);
    }
}

// Only a search checks the write time and lists again after a change. A lookup by name can take
// the view as it stands: named_entry probes the disk for a name that is missing, and look notices
// one that has gone.
Status WindowsDirectories::view(Directory& directory, bool for_search,
                                const hosted::DosView*& view) {
    if (!directory.listed) {
        TRY(list(directory));
    } else if (for_search) {
        std::uint64_t time = 0;
        TRY(write_time(directory, time));
        if (directory.own_changes) {
            // Our own deletions moved it.
            directory.noted_write_time = time;
            directory.own_changes = false;
        } else if (time != directory.noted_write_time) {
            TRY(list(directory));
        }
    }
    used(directory);
    view = &directory.view;
    return success;
}

Status WindowsDirectories::look(Directory& directory, std::string_view host_name, Look& look,
                                bool& gone) {
    gone = is_judged(directory, host_name);
    if (gone) return success;
    std::wstring path = directory.path + wide_from_utf8(host_name);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        DWORD error = GetLastError();
        // A name Windows cannot open by (a control character in a name on a Unix folder
        // under Wine) is as unreachable as a name that has gone.
        gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
               error == ERROR_INVALID_NAME;
        return gone ? success : from_error(error);
    }
    // These are the entry's own values. For a link, the target's replace them below; it is opened
    // with backup semantics, without which Windows opens no folder.
    stamp(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime, look);
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !is_link_tag(reparse_tag_of(path)))
        return success;
    // A link is looked through; one that leads nowhere is an ordinary file.
    HANDLE target = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (target != INVALID_HANDLE_VALUE && GetFileInformationByHandle(target, &info))
        stamp(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime,
              look);
    else
        look.attributes &= ~attribute::directory;
    if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
    return success;
}

// A name that is not there is success with found false; an error status means that Windows failed.
// The first pass may change the view, and the second resolves the component against the result: a
// file made since the listing is missed, found by the probe, added, and then reached under the DOS
// name the view gives it.
Status WindowsDirectories::named_entry(Directory& directory, std::string_view component,
                                       std::string& host_name, Look& look, bool& found) {
    found = false;
    const hosted::DosView* names = nullptr;
    TRY(view(directory, false, names));
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string reason;
        std::optional<std::string_view> named =
            hosted::reach_exact(directory.view, folder_names(directory).deleted, component, reason);
        if (!reason.empty()) {
            // Twins are there, and none may be reached.
            not_found_reason_ = std::move(reason);
            return success;
        }
        if (named) {
            host_name.assign(*named);
            bool gone = false;
            TRY(this->look(directory, host_name, look, gone));
            if (!gone) {
                found = true;
                return success;
            }
            forget(directory, host_name);
        }
        if (attempt == 1) break;
        // Not in the view: one look for a name another process made since it was listed.
        std::string_view spelt = component;
        if (spelt.ends_with('.') && hosted::is_short_component(spelt)) spelt.remove_suffix(1);
        // FindFirstFileExW would expand a wildcard and give some other file.
        if (spelt.empty() || dos_names::has_wildcards(spelt)) break;
        std::wstring path = directory.path + wide_from_utf8(spelt);
        WIN32_FIND_DATAW data;
        HANDLE one = FindFirstFileExW(path.c_str(), FindExInfoStandard, &data,
                                      FindExSearchNameMatch, nullptr, 0);
        if (one == INVALID_HANDLE_VALUE) break;
        FindClose(one);
        std::string name = utf8_from_wide(data.cFileName);
        // The probe also matches by Windows's short name, so it can turn up a file the view
        // already holds, which must not be added twice.
        if (name.empty() || directory.view.dos_name(name) || is_judged(directory, name)) break;
        counters_.view_bytes_now -= directory.view.footprint();
        directory.view.add_with_short_names(name + '\0', short_name_of(data) + '\0');
        counters_.view_bytes_now += directory.view.footprint();
    }
    return success;
}

void WindowsDirectories::forget(Directory& directory, std::string_view host_name) {
    directory.view.remove(host_name);
}

void WindowsDirectories::deleted(Directory& directory, std::string_view host_name) {
    // Gone by every path to the folder, so no view of it by another path still holds it.
    FolderNames& folder = folder_names(directory);
    folder.deleted.add(host_name);
    for (Directory* path : folder.paths) {
        forget(*path, host_name);
        // The next search then accepts the new write time and keeps the view, instead of listing
        // the whole folder again after a deletion.
        path->own_changes = true;
    }
}

// dry_run_ is tested first, so that an ordinary run does not open the folder just to answer this.
bool WindowsDirectories::is_judged(Directory& directory, std::string_view host_name) {
    return dry_run_ && folder_names(directory).judged.contains(host_name);
}

// Finds the record by volume and file index, so a folder and a junction to it share one.
// Directories keep a plain pointer to the record, so by_folder_ and unidentified_ must not move
// their elements as they grow.
FolderNames& WindowsDirectories::folder_names(Directory& directory) {
    if (directory.folder != nullptr) return *directory.folder;
    // The folder itself, a link on the way to it followed.
    HANDLE folder = CreateFileW(directory.path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (folder != INVALID_HANDLE_VALUE && GetFileInformationByHandle(folder, &info)) {
        FileIdentity identity{info.dwVolumeSerialNumber,
                              (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                                  info.nFileIndexLow};
        directory.folder = &by_folder_[identity];
    } else {
        // Without an identity the folder gets a record of its own, and its deletions are known by
        // this path alone.
        directory.folder = &unidentified_.emplace_back();
    }
    directory.folder->paths.push_back(&directory);
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    return *directory.folder;
}

// In a dry run the file is still on the disk, so taking it out of the views is not enough: the
// judged set keeps list, look and the probe of named_entry from bringing it back.
void WindowsDirectories::judged(Directory& directory, std::string_view host_name) {
    folder_names(directory).judged.emplace(host_name);
    deleted(directory, host_name);
}

Status WindowsDirectories::enter(Directory& parent, std::string_view component,
                                 Directory*& directory) {
    std::string host_name;
    Look look;
    bool found = false;
    TRY(named_entry(parent, component, host_name, look, found));
    // A file in the middle of a path is answered like a missing folder.
    if (!found || !(look.attributes & attribute::directory)) return dos(dos_error::path_not_found);
    // The key is the name on the disk, not the component as typed, so a short alias and the long
    // name lead to one Directory and one view.
    std::unique_ptr<Directory>& child = parent.children[host_name];
    if (!child) {
        child = std::make_unique<Directory>();
        // The path ends in a backslash, as the root's does, because list, look and named_entry
        // append names to it directly.
        child->path = parent.path + wide_from_utf8(host_name) + L"\\";
        child->shown = parent.shown + host_name + "\\";
        child->drive = parent.drive;
        child->parent = &parent;
        child->host_name = host_name;
    }
    directory = child.get();
    return success;
}

} // namespace tidyrun::windows
