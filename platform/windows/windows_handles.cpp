/*
 * Gives each file opened through Win32 a 16-bit number and keeps its state in a map under that
 * number. Opening records the Win32 handle, whether it is a disk file or a device, the drive and,
 * for a disk file, its identity. Reads, closes and device queries look the number up first and
 * fail with invalid_handle when it is absent. Failures are returned through the shared failures_
 * object, held by reference, so it must exist whenever a call can fail.
 */
#include "platform/windows/windows_handles.hpp"

#include <windows.h>

#include "platform/hosted/opened_devices.hpp"

namespace tidyrun::windows {

WindowsHandles::~WindowsHandles() {
    for (auto& [number, open] : open_) CloseHandle(open.handle);
}

Outcome<std::uint16_t> WindowsHandles::open(const std::wstring& path) {
    // Write sharing is left out, so the open fails while another handle has the file open for
    // writing, and later writers are refused until this handle closes.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failures_.from_error(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    if (disk && GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // The handle is not in the table yet, so neither close nor the destructor would release
        // it.
        CloseHandle(handle);
        return failures_.dos(dos_error::access_denied);
    }
    while (open_.contains(next_handle_)) ++next_handle_;
    // The counter moves past the number given: after 5 is opened and closed, the next open gives
    // 6.
    std::uint16_t number = next_handle_++;
    OpenHandle& opened = open_[number];
    opened.handle = handle;
    opened.character_device = !disk;
    // A path is "\\?\X:\...": its drive is the letter.
    if (path.size() > 4) opened.drive = static_cast<std::uint8_t>((path[4] | 0x20) - L'a');
    // The cast to 64 bits must come before the shift; high half 1 and low half 2 give 100000002h.
    // Devices keep an empty identity, which holds never matches.
    if (disk)
        opened.identity = FileIdentity{info.dwVolumeSerialNumber,
                                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                                           info.nFileIndexLow};
    return number;
}

std::optional<FileIdentity> WindowsHandles::identity(std::uint16_t handle) const {
    auto open = open_.find(handle);
    if (open == open_.end()) return std::nullopt;
    return open->second.identity;
}

bool WindowsHandles::holds(const FileIdentity& identity) const {
    for (const auto& [number, open] : open_)
        if (open.identity == identity) return true;
    return false;
}

Outcome<std::uint16_t> WindowsHandles::read(std::uint16_t handle, std::span<std::uint8_t> buffer) {
    auto open = open_.find(handle);
    if (open == open_.end()) return failures_.dos(dos_error::invalid_handle);
    OpenHandle& file = open->second;
    // The count is returned in 16 bits, so a buffer of 70000 bytes is offered only 65535.
    std::span<std::uint8_t> wanted = buffer.first(std::min<std::size_t>(buffer.size(), 0xFFFF));
    // Gives the count, 0 at the end, or -1 with the Windows error left in error for the caller to
    // translate.
    auto read_into = [&](std::span<std::uint8_t> into, DWORD& error) -> long {
        DWORD count = 0;
        if (ReadFile(file.handle, into.data(), static_cast<DWORD>(into.size()), &count, nullptr))
            return static_cast<long>(count);
        error = GetLastError();
        // A pipe whose writer has gone has ended.
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
    };
    DWORD error = 0;
    if (!file.character_device) {
        hosted::ReadAhead::Served served = file.ahead.serve(
            wanted, [&](std::span<std::uint8_t> into) { return read_into(into, error); });
        if (served.failed) return failures_.from_error(error);
        // With read_alone set, control falls through to the direct read below, which devices use
        // too.
        if (!served.read_alone) return static_cast<std::uint16_t>(served.count);
    }
    long count = read_into(wanted, error);
    if (count >= 0) return static_cast<std::uint16_t>(count);
    return failures_.from_error(error, file.character_device);
}

Status WindowsHandles::close(std::uint16_t handle) {
    auto open = open_.find(handle);
    if (open == open_.end()) return failures_.dos(dos_error::invalid_handle);
    // Moved out because the erase destroys the entry, while its handle and device flag are still
    // needed.
    OpenHandle closing = std::move(open->second);
    open_.erase(open);
    if (!CloseHandle(closing.handle))
        return failures_.from_error(GetLastError(), closing.character_device);
    return success;
}

Outcome<std::uint16_t> WindowsHandles::device_information(std::uint16_t handle) {
    auto open = open_.find(handle);
    if (open == open_.end()) return failures_.dos(dos_error::invalid_handle);
    return hosted::opened_device_information(open->second.character_device, open->second.raw,
                                             open->second.drive);
}

Status WindowsHandles::set_device_information(std::uint16_t handle, std::uint16_t information) {
    auto open = open_.find(handle);
    if (open == open_.end()) return failures_.dos(dos_error::invalid_handle);
    Outcome<bool> raw = hosted::opened_device_raw_mode(open->second.character_device, information);
    if (!raw) return failures_.dos(raw.dos_error_code());
    // Reached only once the mode is accepted, so a refused request leaves the old one.
    open->second.raw = raw.value();
    return success;
}

} // namespace tidyrun::windows
