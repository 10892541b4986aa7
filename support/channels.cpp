/*
 * Looks up free and open entries in the channel table, where number 0 marks a free one, and closes
 * channels. Both closing methods end in close_channel, which turns a failed close into a condition
 * through raise_for_transfer.
 */
#include "support/channels.hpp"

#include "support/conditions.hpp"
#include "support/critical_errors.hpp"

namespace tidyrun {

Channel* Channels::free_entry() {
    for (Channel& channel : entries_)
        if (channel.number == 0) return &channel;
    return nullptr;
}

bool Channels::any_open() const {
    for (const Channel& channel : entries_)
        if (channel.number != 0) return true;
    return false;
}

Failure Channels::raise_for_transfer(bool device, const Status& failed) {
    return raise_for(machine_, failed, [&](std::uint16_t) {
        if (device) return condition::device_io_error;
        return is_sharing_violation(machine_, failed) ? condition::permission_denied
                                                      : condition::path_file_access_error;
    });
}

Completion Channels::close_channel(std::uint8_t number) {
    Channel* channel = find(number);
    if (channel == nullptr) return {};
    Status closed = machine_.close_file(channel->handle);
    // Released before the result is looked at, so that after a failed close a loop over
    // close_next_open moves on instead of meeting the same entry again.
    channel->number = 0;
    if (!closed.ok()) return raise_for_transfer(channel->device, closed);
    return {};
}

Completion Channels::close_next_open() {
    for (Channel& channel : entries_)
        if (channel.number != 0) return close_channel(channel.number);
    return {};
}

} // namespace tidyrun
