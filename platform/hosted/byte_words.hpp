// Eight bytes at a time: what the file layer does to every entry's name, done on a 64-bit
// word instead of byte by byte (the names are short, but there is one per entry).
#pragma once

#include <cstdint>

namespace tidyrun::hosted::byte_words {

/// The word with ASCII a to z made upper case; every other byte, 80h up included, unchanged.
constexpr std::uint64_t upper_case(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    // Each byte's low seven bits plus a bias reach the high bit from 'a' on, and from
    // just past 'z' on; bytes from 80h up are left out by their own high bit.
    std::uint64_t low7 = word & ~highs;
    std::uint64_t from_a = low7 + ones * (0x80 - 'a');
    std::uint64_t past_z = low7 + ones * (0x80 - 'z' - 1);
    std::uint64_t lower = from_a & ~past_z & ~word & highs;
    return word ^ (lower >> 2);
}

} // namespace tidyrun::hosted::byte_words
