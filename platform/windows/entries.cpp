// WindowsCalls' entries: one look at a name, its deletion through the handle it was opened
// by for it, the identity that handle holds, and files opened for reading.
#include <windows.h>

#include "platform/windows/files.hpp"
#include "platform/windows/wide_text.hpp"

namespace tidyrun::windows {

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::uint8_t dos_attribute_bits = attribute::read_only | attribute::hidden |
                                            attribute::system | attribute::directory |
                                            attribute::archive;

/// The look's fields from what Windows gives of a file.
void stamp(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& written,
           WindowsCalls::Look& look) {
    look.attributes = static_cast<std::uint8_t>(attributes & dos_attribute_bits);
    look.size = size_high != 0 ? 0xFFFFFFFFu : size_low;
    FILETIME local{};
    WORD date = 0;
    WORD time = 0;
    if (FileTimeToLocalFileTime(&written, &local) && FileTimeToDosDateTime(&local, &date, &time)) {
        look.date = date;
        look.time = time;
    }
}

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

FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

std::wstring path_of(const WindowsCalls::Place& place, const WindowsCalls::Name& host_name) {
    return place.path + wide_from_utf8(host_name.view());
}

/// Whether the program runs under Wine, which gives a handle to what a Unix symbolic link
/// leads to however it is opened, and refuses a deletion on a read-only mount only at the
/// close, telling nobody.
bool under_wine() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

/// The path Windows gives of what a handle holds, empty when it gives none.
std::wstring final_path_of(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD size =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (size == 0) return {};
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(size + 1);
    }
}

/// A file's index on its volume, asked of the handle alone: the whole of
/// GetFileInformationByHandle asks the volume too, which costs Wine a call of its server's
/// mount manager each time.
std::optional<std::uint64_t> index_of(HANDLE handle) {
    struct InternalInformation {
        LARGE_INTEGER index;
    };
    struct IoStatus {
        union {
            LONG status;
            void* pointer;
        };
        ULONG_PTR information;
    };
    using Query = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
    constexpr int file_internal_information = 6;
    static const Query query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    InternalInformation information{};
    IoStatus status{};
    if (query == nullptr ||
        query(handle, &status, &information, sizeof information, file_internal_information) < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(information.index.QuadPart);
}

/// The identity of this program's own file, which Windows never deletes while it runs.
std::optional<FileIdentity> own_image() {
    static const std::optional<FileIdentity> image = [] {
        std::wstring path(32768, L'\0');
        DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0 || size >= path.size()) return std::optional<FileIdentity>{};
        path.resize(size);
        HANDLE opened = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (opened == INVALID_HANDLE_VALUE) return std::optional<FileIdentity>{};
        BY_HANDLE_FILE_INFORMATION info;
        std::optional<FileIdentity> identity;
        if (GetFileInformationByHandle(opened, &info)) identity = identity_from(info);
        CloseHandle(opened);
        return identity;
    }();
    return image;
}

} // namespace

Answer<bool> WindowsCalls::look(Place& place, const Name& host_name, Look& look) {
    std::wstring path = path_of(place, host_name);
    look = Look{};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        DWORD error = GetLastError();
        // A name Windows cannot open by (a control character in a name on a Unix folder
        // under Wine) is as unreachable as a name that has gone.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME)
            return true;
        return failed(error);
    }
    stamp(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime, look);
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !is_link_tag(reparse_tag_of(path)))
        return false;
    // A link is looked through; one that leads nowhere is an ordinary file.
    HANDLE target = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (target != INVALID_HANDLE_VALUE && GetFileInformationByHandle(target, &info))
        stamp(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime,
              look);
    else
        look.attributes &= ~attribute::directory;
    if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
    return false;
}

void WindowsCalls::open_for_deletion(const Place& place, const Name& host_name, Held& held) {
    if (held.tried) return;
    held.tried = true;
    std::wstring path = path_of(place, host_name);
    constexpr DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
    // Under Wine the handle asks for the right to write attributes too, which a read-only
    // mount refuses at the open: without it, Wine would take the deletion and fail it at
    // the close unseen. Refused that right but not the deletion, the file is on such a
    // mount.
    DWORD access = DELETE | FILE_READ_ATTRIBUTES | (under_wine() ? FILE_WRITE_ATTRIBUTES : 0);
    HANDLE handle =
        CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE && under_wine() && GetLastError() == ERROR_ACCESS_DENIED) {
        handle = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, share_all, nullptr,
                             OPEN_EXISTING, flags, nullptr);
        held.write_protected = handle != INVALID_HANDLE_VALUE;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        held.open_error = GetLastError();
        return;
    }
    held.handle = handle;
}

void WindowsCalls::release(Held& held) {
    if (held.handle != nullptr) CloseHandle(held.handle);
    held = Held{};
}

void WindowsCalls::know_directory(Place& place) {
    if (place.known) return;
    place.known = true;
    HANDLE directory = CreateFileW(place.path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(directory, &info)) place.volume = info.dwVolumeSerialNumber;
    // Links on the way resolved as Wine resolves an entry's.
    if (under_wine()) {
        place.reached = final_path_of(directory);
        if (!place.reached.empty() && place.reached.back() != L'\\') place.reached.push_back(L'\\');
    }
    CloseHandle(directory);
}

std::optional<FileIdentity> WindowsCalls::held_identity(Place& place, Held& held) {
    if (held.identity) return held.identity;
    know_directory(place);
    std::optional<std::uint64_t> index = index_of(held.handle);
    if (index && place.volume) {
        held.identity = FileIdentity{*place.volume, *index};
    } else {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(held.handle, &info)) held.identity = identity_from(info);
    }
    return held.identity;
}

Checked WindowsCalls::check_held(Place& place, const Name& host_name, Held& held) {
    if (held.handle == nullptr) return failed(held.open_error);
    // What the handle holds now, which is what would be deleted.
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(held.handle, FileBasicInfo, &basic, sizeof basic))
        return failed(GetLastError());
    DWORD attributes = basic.FileAttributes;
    bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return hosted::dos_failure(dos_error::file_not_found);
    if (attributes & FILE_ATTRIBUTE_READONLY) return hosted::dos_failure(dos_error::access_denied);
    std::optional<FileIdentity> identity = held_identity(place, held);
    if (!identity) return failed(GetLastError());
    // The open list file, reached by a name the open-file check did not know (a file
    // swapped in since): in use.
    if (handles_.holds(*identity)) return failed(ERROR_SHARING_VIOLATION);
    // This program's own file: Windows refuses it at the deletion.
    if (identity == own_image()) return failed(ERROR_ACCESS_DENIED);
    if (under_wine() && !link && !reaches_its_entry(place, host_name, held.handle))
        return failed(unix_link_error);
    if (held.write_protected) return failed(ERROR_WRITE_PROTECT);
    return hosted::done;
}

bool WindowsCalls::reaches_its_entry(Place& place, const Name& host_name, void* handle) {
    know_directory(place);
    if (place.reached.empty()) return false;
    std::wstring held = final_path_of(handle);
    std::wstring name = wide_from_utf8(host_name.view());
    return held.size() == place.reached.size() + name.size() && held.starts_with(place.reached) &&
           held.ends_with(name);
}

Checked WindowsCalls::check_removal(Place& place, const Name& host_name, const Look&, Held& held) {
    open_for_deletion(place, host_name, held);
    TRY(check_held(place, host_name, held));
    // The entry's path as Wine gives it (check_held found the handle holding it): a name,
    // not the file, since another hard link of the file stays.
    if (under_wine()) judged_.insert(place.reached + wide_from_utf8(host_name.view()));
    return hosted::done;
}

bool WindowsCalls::leads_to_a_judged_file(Place& place, const Name& host_name) {
    if (judged_.empty()) return false;
    HANDLE handle = CreateFileW(path_of(place, host_name).c_str(), FILE_READ_ATTRIBUTES, share_all,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool judged = judged_.contains(final_path_of(handle));
    CloseHandle(handle);
    return judged;
}

Checked WindowsCalls::remove(Place& place, const Name& host_name, const Look&, Held& held) {
    open_for_deletion(place, host_name, held);
    TRY(check_held(place, host_name, held));
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(held.handle, FileDispositionInfo, &disposition,
                                    sizeof disposition))
        return failed(GetLastError());
    CloseHandle(held.handle);
    held.handle = nullptr;
    return hosted::done;
}

std::optional<FileIdentity> WindowsCalls::identity_of(Place& place, const Name& host_name,
                                                      const Look&, Held& held) {
    open_for_deletion(place, host_name, held);
    if (held.handle == nullptr) return std::nullopt;
    return held_identity(place, held);
}

Answer<std::uint16_t> WindowsCalls::open_file(Place& place, const Name& host_name, const Look&) {
    return handles_.open(path_of(place, host_name));
}

} // namespace tidyrun::windows
