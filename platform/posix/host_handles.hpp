// The file handles of drive C:: open for reading, read, close, device information. Each
// handle is the host descriptor itself (moved above DOS's five standard handles) and keeps
// the identity of what it opened, which never changes while it is open.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/hosted/read_ahead.hpp"
#include "platform/machine.hpp"
#include "platform/posix/host_failures.hpp"
#include "platform/posix/host_look.hpp"

namespace tidyrun::posix {

class HostHandles {
  public:
    explicit HostHandles(HostFailures& failures) : failures_(failures) {}
    ~HostHandles();
    HostHandles(const HostHandles&) = delete;
    HostHandles& operator=(const HostHandles&) = delete;

    /// AH=3Dh on the entry host_name of the directory open on directory_fd, for reading
    /// (DOS access mode 0). Never blocks on a FIFO. A directory: 5.
    Outcome<std::uint16_t> open(int directory_fd, const char* host_name);
    /// AH=3Fh: the count read, 0 at the end; a disk file through hosted::ReadAhead.
    Outcome<std::uint16_t> read(std::uint16_t handle, std::span<std::uint8_t> buffer);
    /// AH=3Eh: the handle is given up even when the host reports a failure.
    Status close(std::uint16_t handle);
    /// AX=4400h: a disk file on C: (bit 7 clear, drive bits 2, bit 6 not written), or a
    /// character device (bit 7 set; a FIFO or socket counts as one).
    Outcome<std::uint16_t> device_information(std::uint16_t handle);
    /// AX=4401h on a device handle: keeps the raw-mode bit. DH not 0: 0Dh; a disk file: 1.
    Status set_device_information(std::uint16_t handle, std::uint16_t information);

    bool owns(std::uint16_t handle) const { return open_.contains(handle); }
    std::optional<FileIdentity> identity(std::uint16_t handle) const {
        auto open = open_.find(handle);
        if (open == open_.end()) return std::nullopt;
        return open->second.identity;
    }

  private:
    struct OpenHandle {
        int fd = -1;
        bool character_device = false;
        bool raw = false;
        FileIdentity identity;
        hosted::ReadAhead ahead; ///< a disk file's blocks
    };

    HostFailures& failures_;
    std::map<std::uint16_t, OpenHandle> open_;
};

} // namespace tidyrun::posix
