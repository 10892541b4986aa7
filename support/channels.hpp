// The channel table: the files open for input, by channel number 1 to 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "base/result.hpp"
#include "platform/machine.hpp"

namespace tidyrun {

/// The longest normalised specification under DOS's rules, and under the host's long names
/// (each without its zero byte).
inline constexpr std::size_t longest_dos_specification = 129;
inline constexpr std::size_t longest_long_specification = 259;
/// The room a specification takes in this build: TIDYRUN.COM only ever holds DOS's.
inline constexpr std::size_t longest_specification =
    host_conventions_built ? longest_long_specification : longest_dos_specification;
/// A place in a normalised specification.
using SpecificationIndex = std::conditional_t<host_conventions_built, std::uint16_t, std::uint8_t>;

/// The state of one open channel.
struct Channel {
    static constexpr std::uint16_t file_buffer_size = 512;

    std::uint8_t number = 0; ///< 0 while the entry is free
    std::uint16_t handle = 0;
    char specification[longest_specification + 1] = {}; ///< normalised, zero-ended
    SpecificationIndex last_component = 0; ///< where the last component of that path starts
    bool device = false;
    bool more_data = false;
    std::uint16_t buffer_size = file_buffer_size;
    std::uint16_t fill_count = 0;
    std::uint16_t read_position = 0;
    std::uint8_t buffer[file_buffer_size] = {};
};

class Channels {
  public:
    /// The program uses one channel; the table has room for that many.
    static constexpr std::size_t capacity = 1;

    explicit Channels(Machine& machine) : machine_(machine) {}
    Channels(const Channels&) = delete;
    Channels& operator=(const Channels&) = delete;

    /// The open channel of that number, or null.
    Channel* find(std::uint8_t number) {
        for (Channel& channel : entries_)
            if (channel.number != 0 && channel.number == number) return &channel;
        return nullptr;
    }
    /// A free entry for a new channel, or null when none is left.
    Channel* free_entry();
    bool any_open() const;
    /// The open channels, for the open-file check.
    std::span<const Channel> entries() const { return entries_; }

    /// Closes the channel if it is open; nothing if not. A DOS failure of the close is
    /// raised after the entry is released, so the channel is closed either way: a disk file
    /// gives 70 for a sharing or lock violation on DOS 3 or later and 75 otherwise, a
    /// character device 57, a critical error its own condition.
    Completion close_channel(std::uint8_t number);
    /// Closes one channel still open (termination closes them all this way).
    Completion close_next_open();

    /// The condition for a failed read or close of the channel's handle.
    Failure raise_for_transfer(bool device, const Status& failed);

  private:
    Machine& machine_;
    Channel entries_[capacity];
};

} // namespace tidyrun
