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

/// Whether the file a deletion closed on is still there by the same identity: the host
/// refused the deletion after Wine took it (a read-only mount). Wine removes the file only
/// at the close, in its server, and a host that refuses then is told nobody. Windows
/// refuses at the open or the disposition, so there the question is not asked: under Wine
/// a look for a name that has gone reads its whole directory.
bool still_there(const std::wstring& path, const FileIdentity& identity) {
    static const bool under_wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!under_wine) return false;
    HANDLE again =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (again == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool same = GetFileInformationByHandle(again, &info) && identity_from(info) == identity;
    CloseHandle(again);
    return same;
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
    HANDLE handle = CreateFileW(path_of(place, host_name).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

Checked WindowsCalls::check_held(Held& held, FileIdentity& identity) {
    if (held.handle == nullptr) return failed(held.open_error);
    // What the handle holds now, which is what would be deleted.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(held.handle, &info)) return failed(GetLastError());
    bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return hosted::dos_failure(dos_error::file_not_found);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return hosted::dos_failure(dos_error::access_denied);
    identity = identity_from(info);
    // The open list file, reached by a name the open-file check did not know (a file
    // swapped in since): in use.
    if (handles_.holds(identity)) return failed(ERROR_SHARING_VIOLATION);
    return hosted::done;
}

Checked WindowsCalls::check_removal(Place& place, const Name& host_name, const Look&, Held& held) {
    open_for_deletion(place, host_name, held);
    FileIdentity identity;
    return check_held(held, identity);
}

Checked WindowsCalls::remove(Place& place, const Name& host_name, const Look&, Held& held) {
    open_for_deletion(place, host_name, held);
    FileIdentity identity;
    TRY(check_held(held, identity));
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(held.handle, FileDispositionInfo, &disposition,
                                    sizeof disposition))
        return failed(GetLastError());
    CloseHandle(held.handle);
    held.handle = nullptr;
    if (still_there(path_of(place, host_name), identity)) return failed(ERROR_WRITE_PROTECT);
    return hosted::done;
}

std::optional<FileIdentity> WindowsCalls::identity_of(Place& place, const Name& host_name,
                                                      const Look&, Held& held) {
    open_for_deletion(place, host_name, held);
    BY_HANDLE_FILE_INFORMATION info;
    if (held.handle == nullptr || !GetFileInformationByHandle(held.handle, &info))
        return std::nullopt;
    return identity_from(info);
}

Answer<std::uint16_t> WindowsCalls::open_file(Place& place, const Name& host_name, const Look&) {
    return handles_.open(path_of(place, host_name));
}

} // namespace tidyrun::windows
