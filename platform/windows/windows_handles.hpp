// The file handles of open_file: open for reading, read, close, device information. Each
// keeps the Win32 handle and the identity of what it opened (volume serial number and file
// index), which never changes while it is open.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/hosted/read_ahead.hpp"
#include "platform/machine.hpp"
#include "platform/windows/windows_directories.hpp"

namespace tidyrun::windows {

class WindowsHandles {
  public:
    explicit WindowsHandles(WindowsDirectories& failures) : failures_(failures) {}
    ~WindowsHandles();
    WindowsHandles(const WindowsHandles&) = delete;
    WindowsHandles& operator=(const WindowsHandles&) = delete;

    /// AH=3Dh for reading, shared for reading and deletion, so that a second name of the
    /// file can be opened and recognised. A directory: 5.
    Outcome<std::uint16_t> open(const std::wstring& path);
    /// AH=3Fh: the count read, 0 at the end; a disk file through hosted::ReadAhead.
    Outcome<std::uint16_t> read(std::uint16_t handle, std::span<std::uint8_t> buffer);
    /// AH=3Eh: the handle is given up even when Windows reports a failure.
    Status close(std::uint16_t handle);
    /// AX=4400h: a disk file on its drive, or a character device (NUL, CON, a pipe).
    Outcome<std::uint16_t> device_information(std::uint16_t handle);
    /// AX=4401h on a device handle: keeps the raw-mode bit. DH not 0: 0Dh; a disk file: 1.
    Status set_device_information(std::uint16_t handle, std::uint16_t information);

    bool owns(std::uint16_t handle) const { return open_.contains(handle); }
    std::optional<FileIdentity> identity(std::uint16_t handle) const;
    /// Whether a handle of open_file holds the file of that identity.
    bool holds(const FileIdentity& identity) const;

  private:
    struct OpenHandle {
        void* handle = nullptr;
        bool character_device = false;
        bool raw = false;
        std::uint8_t drive = drive_c;
        std::optional<FileIdentity> identity;
        hosted::ReadAhead ahead;
    };

    WindowsDirectories& failures_;
    std::map<std::uint16_t, OpenHandle> open_;
    std::uint16_t next_handle_ = 5; ///< above DOS's five standard handles
};

} // namespace tidyrun::windows
