/*
 * Bytes pile up at room_.next, which also tells how many wait. write_slowly copies pieces no
 * larger than the space left and asks write_due after each; a due buffer goes through flush, which
 * empties it and restarts the line wait.
 */
#include "platform/hosted/gathered_output.hpp"

#include <algorithm>

namespace tidyrun::hosted {

Outcome<std::size_t> GatheredOutput::flush() {
    // Until the bytes have gone and the buffer is empty again, a signal must not send them.
    sending_ = 1;
    Outcome<std::size_t> sent = std::size_t{0};
    if (!lost_) sent = send(std::span<const std::uint8_t>(waiting_.get(), waiting_size()));
    room_.next = waiting_.get();
    // send may have called lose(): the flag then stays set, so a signal handler still keeps off
    // the buffer.
    sending_ = lost_ ? 1 : 0;
    oldest_line_.reset();
    return sent;
}

bool GatheredOutput::write_due(std::span<const std::uint8_t> added) {
    if (waiting_size() == buffer_bytes) return true;
    if (std::find(added.begin(), added.end(), line_feed) == added.end()) return false;
    return line_wait_over();
}

bool GatheredOutput::line_wait_over() {
    std::chrono::milliseconds now = clock_();
    // No timer runs: a line first seen at 1000 ms stays through a line end at 1099 and is due at
    // one at 1100.
    if (!oldest_line_) {
        oldest_line_ = now;
        return false;
    }
    return now - *oldest_line_ >= longest_line_wait;
}

Outcome<std::uint16_t> GatheredOutput::flush_after_byte() {
    // The byte is already stored, so it is not counted: with 10 waiting, before is 9, and only
    // sent = 10 gives 1.
    std::size_t before = waiting_size() - 1;
    Outcome<std::size_t> sent = flush();
    if (!sent.ok()) return sent;
    return static_cast<std::uint16_t>(sent.value() > before ? 1 : 0);
}

Outcome<std::uint16_t> GatheredOutput::write_slowly(std::span<const std::uint8_t> bytes) {
    if (lost_) return std::uint16_t{0};
    std::size_t taken = 0;
    while (!bytes.empty()) {
        std::size_t before = waiting_size();
        std::span<const std::uint8_t> added =
            bytes.first(std::min(bytes.size(), buffer_bytes - before));
        bytes = bytes.subspan(added.size());
        room_.next = std::copy(added.begin(), added.end(), room_.next);
        if (!write_due(added)) {
            taken += added.size();
            continue;
        }
        Outcome<std::size_t> sent = flush();
        if (!sent.ok()) return sent;
        // These bytes came last in the buffer: what was lost is lost from their end.
        std::size_t of_these = sent.value() > before ? sent.value() - before : 0;
        taken += std::min(of_these, added.size());
    }
    return static_cast<std::uint16_t>(taken);
}

} // namespace tidyrun::hosted
