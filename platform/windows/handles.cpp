/*
 * Keeps the files the program has open under 16-bit DOS handle numbers, each number leading to a
 * record with the Windows handle, the drive, the kind of device and, for a disk file, its
 * identity. Opening makes the record, reading and closing find it by number, and the deletion
 * checks ask whether a file is among those open. Windows errors leave here already converted to
 * DOS failures.
 */
#include "platform/windows/handles.hpp"

#include <windows.h>

#include "platform/windows/errors.hpp"

namespace tidyrun::windows {

// Closes whatever was never closed by number; standard output's identity is kept outside this map.
WindowsHandles::~WindowsHandles() {
    for (auto& [number, open] : open_) CloseHandle(open.handle);
}

hosted::Answer<std::uint16_t> WindowsHandles::open(const std::wstring& path) {
    // Without FILE_SHARE_DELETE here, a later open of the same file for deletion would fail before
    // its identity could be compared. Writing is not shared, so a file someone has open for
    // writing is refused.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure_from_windows_error(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    if (disk && GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return hosted::dos_failure(dos_error::access_denied);
    }
    while (open_.contains(next_handle_)) ++next_handle_;
    // The counter moves on past the number given, and the loop above skips numbers still in use.
    std::uint16_t number = next_handle_++;
    OpenHandle& opened = open_[number];
    opened.handle = handle;
    // Kept so that later read and close failures are reported as a device's or a disk's.
    opened.character_device = !disk;
    // A path is "\\?\X:\...": its drive is the letter.
    if (path.size() > 4) opened.drive = static_cast<std::uint8_t>((path[4] | 0x20) - L'a');
    // The identity is the volume's serial with the 64-bit file index, joined from its halves as
    // for a file about to be deleted, so the two compare equal.
    if (disk)
        opened.identity = FileIdentity{info.dwVolumeSerialNumber,
                                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                                           info.nFileIndexLow};
    return number;
}

std::optional<FileIdentity> WindowsHandles::identity(std::uint16_t handle) const {
    // DOS's standard output has no record in the map.
    if (handle == 1) return standard_output_;
    const OpenHandle* open = find(handle);
    if (open == nullptr) return std::nullopt;
    return open->identity;
}

// Compares by identity and not by path, so a hard link or another spelling of an open file is
// found too.
bool WindowsHandles::holds(const FileIdentity& identity) const {
    for (const auto& [number, open] : open_)
        if (open.identity == identity) return true;
    return false;
}

hosted::Answer<std::uint16_t> WindowsHandles::read(std::uint16_t handle,
                                                   std::span<std::uint8_t> buffer) {
    // Shared by both lambdas: the first saves the code at once, before another call can change it,
    // and the second converts it.
    DWORD error = 0;
    return read_through(
        handle, buffer,
        [&](OpenHandle& open, std::span<std::uint8_t> into) -> long {
            DWORD count = 0;
            if (ReadFile(open.handle, into.data(), static_cast<DWORD>(into.size()), &count,
                         nullptr))
                return static_cast<long>(count);
            error = GetLastError();
            // A pipe whose writer has gone has ended.
            return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
        },
        [&](const OpenHandle& open) {
            return failure_from_windows_error(error, open.character_device);
        });
}

hosted::Checked WindowsHandles::close(std::uint16_t handle) {
    std::optional<OpenHandle> closing = give_up(handle);
    // A number that yields no record is answered without calling Windows.
    if (!closing) return hosted::dos_failure(dos_error::invalid_handle);
    if (!CloseHandle(closing->handle))
        return failure_from_windows_error(GetLastError(), closing->character_device);
    return hosted::done;
}

} // namespace tidyrun::windows
