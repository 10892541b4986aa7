// The file handles of drive C:: open for reading, read and close, beside the device
// information of hosted::OpenedHandles. Each handle is the host descriptor itself (moved
// above DOS's five standard handles) and keeps the identity of what it opened, which never
// changes while it is open.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>

#include "platform/hosted/answer.hpp"
#include "platform/hosted/opened_handles.hpp"
#include "platform/hosted/read_ahead.hpp"
#include "platform/machine.hpp"

namespace tidyrun::posix {

using hosted::HostFailure;

/// What makes two names one file: the device and the inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

/// The record of a handle of open_file.
struct OpenHandle {
    int fd = -1;
    bool character_device = false;
    bool raw = false;
    std::uint8_t drive = drive_c;
    FileIdentity identity;
    hosted::ReadAhead ahead; ///< a disk file's blocks
};

class HostHandles : public hosted::OpenedHandles<OpenHandle> {
  public:
    HostHandles() = default;
    ~HostHandles();

    /// AH=3Dh on the entry host_name of the directory open on directory_fd, for reading
    /// (DOS access mode 0). Never blocks on a FIFO. A directory: 5. Anything but a regular
    /// file (a FIFO or a socket too) is a character device.
    hosted::Answer<std::uint16_t> open(int directory_fd, const char* host_name);
    /// AH=3Fh: the count read, 0 at the end; a disk file through hosted::ReadAhead.
    hosted::Answer<std::uint16_t> read(std::uint16_t handle, std::span<std::uint8_t> buffer);
    /// AH=3Eh: the handle is given up even when the host reports a failure.
    hosted::Checked close(std::uint16_t handle);

    /// The identity of a handle of open_file, or of standard output (handle 1) where
    /// note_standard_output gave it.
    std::optional<FileIdentity> identity(std::uint16_t handle) const {
        if (handle == 1) return standard_output_;
        const OpenHandle* open = find(handle);
        if (open == nullptr) return std::nullopt;
        return open->identity;
    }
    /// The disk file standard output writes into, which the open-file check then knows.
    void note_standard_output(FileIdentity identity) { standard_output_ = identity; }

  private:
    std::optional<FileIdentity> standard_output_;
};

} // namespace tidyrun::posix
