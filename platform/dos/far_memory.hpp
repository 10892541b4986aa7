// Memory outside the program's segment (the BIOS data area, text video memory) and the
// I/O ports, for the DOS program.
#pragma once

#include <cstdint>

namespace tidyrun::dos {

// Reads through GS, so DS keeps addressing the program's own data; GS is left holding the far
// segment. The offset is widened to 32 bits because the address is a full 32-bit register, whose
// upper half has to be zero.
inline std::uint8_t peek_byte(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    __asm__ volatile("movw %w1, %%gs\n\tmovb %%gs:(%2), %0"
                     : "=q"(value)
                     : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
                     : "memory");
    return value;
}

inline std::uint16_t peek_word(std::uint16_t segment, std::uint16_t offset) {
    std::uint16_t value;
    __asm__ volatile("movw %w1, %%gs\n\tmovw %%gs:(%2), %0"
                     : "=r"(value)
                     : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
                     : "memory");
    return value;
}

inline void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    // There is no output operand, so volatile and the memory clobber are what keep the store in
    // place among the other memory accesses.
    __asm__ volatile("movw %w0, %%gs\n\tmovw %w2, %%gs:(%1)"
                     :
                     : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(value)
                     : "memory");
}

/// Copies count words from the program's memory to segment:offset in one string move.
inline void poke_words(std::uint16_t segment, std::uint16_t offset, const void* words,
                       std::uint16_t count) {
    // The string move advances both pointers and counts the third value down, hence copies passed
    // as in-out operands. A count of 0 copies nothing.
    std::uint32_t destination = offset;
    std::uint32_t source = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(words));
    std::uint32_t remaining = count;
    __asm__ volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsw\n\tpopw %%es"
                     : "+D"(destination), "+S"(source), "+c"(remaining)
                     : "r"(segment)
                     : "memory");
}

/// Copies count bytes from segment:offset into the program's memory.
inline void peek_bytes(std::uint16_t segment, std::uint16_t offset, void* bytes,
                       std::uint16_t count) {
    std::uint32_t source = offset;
    std::uint32_t destination = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(bytes));
    std::uint32_t remaining = count;
    // DS holds the far segment during the move, so every operand sits in a register. The bytes
    // land through ES, which must be the program's segment.
    __asm__ volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                     : "+D"(destination), "+S"(source), "+c"(remaining)
                     : "r"(segment)
                     : "memory");
}

inline std::uint8_t port_in(std::uint16_t port) {
    std::uint8_t value;
    // Ports above FFh, such as 3DAh, go through DX. volatile makes each poll a real read.
    __asm__ volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void interrupts_off() {
    __asm__ volatile("cli" ::: "memory");
}
// Sets the flag whatever it was before, so off/on pairs do not nest.
inline void interrupts_on() {
    __asm__ volatile("sti" ::: "memory");
}

} // namespace tidyrun::dos
