// Descriptor: the owner of one open file descriptor, closed on every path out.
#pragma once

#include <unistd.h>

#include <utility>

namespace tidyrun::posix {

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    /// Gives the descriptor up to the caller, who closes it from now on.
    int release() { return std::exchange(fd_, -1); }
    /// Closes the descriptor: close's result, 0 or -1 with errno.
    int reset() {
        int fd = std::exchange(fd_, -1);
        return fd >= 0 ? ::close(fd) : 0;
    }

  private:
    int fd_ = -1;
};

} // namespace tidyrun::posix
