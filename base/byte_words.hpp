// Eight bytes at a time: the few operations that every entry's name and report line go
// through, done on 64-bit words instead of byte by byte where words pay (words_pay). Each
// helper falls back to its bytes by itself, so a caller never picks a way. TIDYRUN.COM keeps
// the compiler's own copy and plain byte loops, its smallest code.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tidyrun::byte_words {

/// Whether the word ways are built: on a little-endian host. TIDYRUN.COM leaves them out,
/// since on a 16-bit machine a word of eight bytes is many instructions and size counts more.
#ifdef TIDYRUN_DOS_PROGRAM
inline constexpr bool words_pay = false;
#else
inline constexpr bool words_pay = std::endian::native == std::endian::little;
#endif

inline constexpr std::uint64_t ones = 0x0101010101010101u;
inline constexpr std::uint64_t highs = 0x8080808080808080u;

/// The word of the eight bytes at bytes, its first byte lowest on a little-endian host.
inline std::uint64_t load(const std::uint8_t* bytes) {
    std::uint64_t word;
    __builtin_memcpy(&word, bytes, 8);
    return word;
}

/// Copies the first and the last Size of count bytes (Size <= count <= 2 x Size), which
/// may overlap each other: all of them.
template <std::size_t Size>
[[gnu::always_inline]] inline void copy_ends(std::uint8_t* to, const std::uint8_t* from,
                                             std::size_t count) {
    std::uint8_t head[Size];
    std::uint8_t tail[Size];
    __builtin_memcpy(head, from, Size);
    __builtin_memcpy(tail, from + count - Size, Size);
    __builtin_memcpy(to, head, Size);
    __builtin_memcpy(to + count - Size, tail, Size);
}

/// Copies count bytes between places that do not overlap; from may be null when count is 0.
/// Where words pay, up to 32 of them go inline, by copy_ends of the
/// largest size that fits.
[[gnu::always_inline]] inline void copy(std::uint8_t* to, const std::uint8_t* from,
                                        std::size_t count) {
    if constexpr (words_pay) {
        // Names are mostly 8 to 16 bytes: their case first.
        if (count >= 8) {
            if (count <= 16) return copy_ends<8>(to, from, count);
            if (count <= 32) return copy_ends<16>(to, from, count);
        } else if (count >= 4) {
            return copy_ends<4>(to, from, count);
        } else {
            if (count == 0) return;
            // One to three bytes: the first, the last and the middle one.
            to[0] = from[0];
            to[count - 1] = from[count - 1];
            to[count / 2] = from[count / 2];
            return;
        }
    }
    // An empty text may have no bytes at all to point at.
    if (count != 0) __builtin_memcpy(to, from, count);
}

/// Whether the count bytes at a and at b are the same. Where words pay, up to 32 of them are
/// compared inline, as copy() moves them.
[[gnu::always_inline]] inline bool equal(const std::uint8_t* a, const std::uint8_t* b,
                                         std::size_t count) {
    if constexpr (words_pay) {
        auto differ = [&](std::size_t at) { return load(a + at) ^ load(b + at); };
        if (count >= 8 && count <= 16) return (differ(0) | differ(count - 8)) == 0;
        if (count > 16 && count <= 32)
            return (differ(0) | differ(8) | differ(count - 16) | differ(count - 8)) == 0;
        if (count < 8) {
            for (std::size_t i = 0; i < count; ++i)
                if (a[i] != b[i]) return false;
            return true;
        }
    }
    return count == 0 || __builtin_memcmp(a, b, count) == 0;
}

/// Whether two texts are the same bytes: of one size, and equal() over it.
[[gnu::always_inline]] inline bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && equal(reinterpret_cast<const std::uint8_t*>(a.data()),
                                         reinterpret_cast<const std::uint8_t*>(b.data()), a.size());
}

/// High bits where the word's bytes are below limit (at most 128); 0 when none is. The
/// lowest bit set is always such a byte; those above it may not be, since a borrow only
/// moves up. A byte from 80h up never counts.
constexpr std::uint64_t below(std::uint64_t word, std::uint8_t limit) {
    return (word - ones * limit) & ~word & highs;
}

/// How far from start on the bytes up to bound hold none below limit (at most 128): eight
/// bytes a step and the last word overlapping, the first such byte exactly, or bound.
[[gnu::always_inline]] inline std::size_t skip_not_below(const std::uint8_t* bytes,
                                                         std::size_t start, std::size_t bound,
                                                         std::uint8_t limit) {
    // The lowest bit below() sets is exact, and bytes already passed set none.
    auto first_in = [&](std::size_t at) {
        std::uint64_t low = below(load(bytes + at), limit);
        return low == 0 ? at + 8 : at + static_cast<std::size_t>(__builtin_ctzll(low) / 8);
    };
    std::size_t at = start;
    while (at + 8 <= bound) {
        std::size_t found = first_in(at);
        if (found < at + 8) return found;
        at += 8;
    }
    if (at < bound && bound - start >= 8) return std::min(first_in(bound - 8), bound);
    return at;
}

/// Where the run of bytes from start on ends, or bound: a byte from limit (at most 128) up
/// always goes on the run, one below it when keeps(byte). Where words pay, the bytes from
/// limit up go eight a step; else all go one at a time.
template <class Keeps>
[[gnu::always_inline]] inline std::size_t run_end(const std::uint8_t* bytes, std::size_t start,
                                                  std::size_t bound, std::uint8_t limit,
                                                  Keeps keeps) {
    std::size_t end = start;
    for (;;) {
        if constexpr (words_pay) end = skip_not_below(bytes, end, bound, limit);
        if (end >= bound) return end;
        std::uint8_t byte = bytes[end];
        if (byte < limit && !keeps(byte)) return end;
        ++end;
    }
}

/// Where the run of bytes from start on whose kind in the table is 0 ends, or bound: four
/// loads a step where words pay, else one at a time.
template <class Kinds>
[[gnu::always_inline]] inline std::size_t zero_kinds_end(const Kinds& kinds,
                                                         const std::uint8_t* bytes,
                                                         std::size_t start, std::size_t bound) {
    std::size_t end = start;
    auto kind_at = [&](std::size_t at) { return static_cast<unsigned>(kinds[bytes[at]]); };
    if constexpr (words_pay)
        while (end + 4 <= bound &&
               (kind_at(end) | kind_at(end + 1) | kind_at(end + 2) | kind_at(end + 3)) == 0)
            end += 4;
    while (end < bound && kind_at(end) == 0) ++end;
    return end;
}

/// The word with ASCII a to z made upper case; every other byte, 80h up included, unchanged.
constexpr std::uint64_t upper_case(std::uint64_t word) {
    // Each byte's low seven bits plus a bias reach the high bit from 'a' on, and from
    // just past 'z' on; bytes from 80h up are left out by their own high bit.
    std::uint64_t low7 = word & ~highs;
    std::uint64_t from_a = low7 + ones * (0x80 - 'a');
    std::uint64_t past_z = low7 + ones * (0x80 - 'z' - 1);
    std::uint64_t lower = from_a & ~past_z & ~word & highs;
    return word ^ (lower >> 2);
}

/// The word of the count bytes at bytes (fewer than eight), the bytes above them zero.
inline std::uint64_t load_short(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t word[8] = {};
    // The mask tells the compiler that fewer than eight bytes are copied.
    copy(word, bytes, count & 7);
    return load(word);
}

/// Fills the size bytes at to (at most 16) with the first count (fewer than size) of from,
/// ASCII a to z made upper case, and zeros after them: two words.
inline void copy_upper_case(std::uint8_t* to, std::size_t size, const std::uint8_t* from,
                            std::size_t count) {
    std::uint64_t words[2] = {};
    copy(reinterpret_cast<std::uint8_t*>(words), from, count);
    for (std::uint64_t& word : words) word = upper_case(word);
    __builtin_memcpy(to, words, size);
}

} // namespace tidyrun::byte_words
