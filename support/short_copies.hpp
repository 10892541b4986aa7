// Copies of the few bytes an entry's name and its report line are made of, without a call
// where the host conventions are built. The DOS program keeps the compiler's own copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine.hpp"

namespace tidyrun {

/// Copies count bytes between places that do not overlap; from may be null when count is 0.
/// Where the host conventions are built, 8 to 16 of them go as two words that may overlap
/// each other.
[[gnu::always_inline]] inline void copy_bytes(std::uint8_t* to, const std::uint8_t* from,
                                              std::size_t count) {
    if constexpr (host_conventions_built) {
        if (count >= 8 && count <= 16) {
            std::uint64_t head;
            std::uint64_t tail;
            __builtin_memcpy(&head, from, 8);
            __builtin_memcpy(&tail, from + count - 8, 8);
            __builtin_memcpy(to, &head, 8);
            __builtin_memcpy(to + count - 8, &tail, 8);
            return;
        }
    }
    // An empty text may have no bytes at all to point at.
    if (count != 0) __builtin_memcpy(to, from, count);
}

} // namespace tidyrun
