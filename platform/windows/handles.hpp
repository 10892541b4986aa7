// The file handles of open_file: open for reading, read and close, beside the device
// information of hosted::OpenedHandles. Each keeps the Win32 handle and the identity of
// what it opened (volume serial number and file index), which never changes while it is
// open.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/hosted/answer.hpp"
#include "platform/hosted/opened_handles.hpp"
#include "platform/hosted/read_ahead.hpp"
#include "platform/machine.hpp"

namespace tidyrun::windows {

/// What makes two names one file: the volume's serial number and the file's index.
struct FileIdentity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

/// The record of a handle of open_file.
struct OpenHandle {
    void* handle = nullptr;
    bool character_device = false;
    bool raw = false;
    std::uint8_t drive = drive_c;
    std::optional<FileIdentity> identity;
    hosted::ReadAhead ahead;
};

class WindowsHandles : public hosted::OpenedHandles<OpenHandle> {
  public:
    WindowsHandles() = default;
    ~WindowsHandles();

    /// AH=3Dh for reading, shared for reading and deletion, so that a second name of the
    /// file can be opened and recognised. A directory: 5. Anything but a disk file (NUL,
    /// CON, a pipe) is a character device.
    hosted::Answer<std::uint16_t> open(const std::wstring& path);
    /// AH=3Fh: the count read, 0 at the end; a disk file through hosted::ReadAhead.
    hosted::Answer<std::uint16_t> read(std::uint16_t handle, std::span<std::uint8_t> buffer);
    /// AH=3Eh: the handle is given up even when Windows reports a failure.
    hosted::Checked close(std::uint16_t handle);

    /// The identity of a handle of open_file, or of standard output (handle 1) where
    /// note_standard_output gave it.
    std::optional<FileIdentity> identity(std::uint16_t handle) const;
    /// Whether a handle of open_file holds the file of that identity.
    bool holds(const FileIdentity& identity) const;
    /// The disk file standard output writes into, which the open-file check then knows.
    void note_standard_output(FileIdentity identity) { standard_output_ = identity; }

  private:
    std::optional<FileIdentity> standard_output_;
    std::uint16_t next_handle_ = 5; ///< above DOS's five standard handles
};

} // namespace tidyrun::windows
