// Eight bytes at a time: the tests the file layer makes on every entry's path, done on 64-bit
// words instead of byte by byte (the paths are short, but there is one per entry).
#pragma once

#include <cstdint>

namespace tidyrun::hosted::byte_words {

/// The high bit of each byte of word that is byte, and of no other.
constexpr std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t byte) {
    constexpr std::uint64_t low7s = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t x = word ^ (0x0101010101010101u * byte);
    // A byte's high bit is set after the sum unless its low seven bits are 0; the or with
    // itself keeps bytes whose own high bit is set out.
    return ~(((x & low7s) + low7s) | x | low7s);
}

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
