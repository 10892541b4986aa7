/*
 * Keeps the emulated machine's interrupt vectors, Ctrl-Break state and last extended error in
 * memory. The setters store the new value and then call a virtual hook, so a derived machine
 * reacts to state already kept. Handler and code addresses are computed from fixed segments and
 * small numbers.
 */
#include "platform/hosted/hosted_machine.hpp"

#include <utility>

namespace tidyrun::hosted {

namespace {
constexpr std::uint16_t bios_segment = 0xF000;
constexpr std::uint16_t first_bios_handler = 0x1000;
constexpr std::uint16_t handler_segment = 0x1000;
constexpr std::uint16_t first_handler = 0x0100;
} // namespace

HostedMachine::HostedMachine(CommandLine command_line, std::size_t string_storage_bytes,
                             std::uint8_t break_checking)
    : line_(std::move(command_line)), storage_(string_storage_bytes),
      break_checking_(break_checking) {
    // Each vector gets its own nonzero address, so it differs from an unset one: number 23h gives
    // F000h:1023h.
    for (std::uint8_t number :
         {vector::divide_error, vector::overflow, vector::ctrl_c, vector::critical_error})
        vectors_[number] =
            FarPointer{bios_segment, static_cast<std::uint16_t>(first_bios_handler + number)};
}

Status HostedMachine::commit_gathered(GatheredOutput& output) {
    Outcome<std::size_t> sent = output.flush();
    // Any outcome but a critical error, a byte count included, becomes plain success and leaves
    // extended_error_ as it was.
    if (!sent.is_critical()) return success;
    extended_error_ = output.extended_error();
    return sent;
}

std::uint8_t HostedMachine::break_checking() {
    break_checking_read();
    return break_checking_;
}

void HostedMachine::set_break_checking(std::uint8_t state) {
    break_checking_ = state;
    break_checking_set(state);
}

FarPointer HostedMachine::interrupt_vector(std::uint8_t number) {
    // Looks up without inserting, so asking for an unset vector adds no entry to vectors().
    auto found = vectors_.find(number);
    return found == vectors_.end() ? FarPointer{} : found->second;
}

void HostedMachine::set_interrupt_vector(std::uint8_t number, FarPointer handler) {
    vectors_[number] = handler;
    interrupt_vector_set(number, handler);
}

FarPointer HostedMachine::handler_address(Handler which) {
    return FarPointer{handler_segment,
                      static_cast<std::uint16_t>(first_handler + static_cast<int>(which))};
}

CodeAddress HostedMachine::code_address(const void*, std::uint32_t line) {
    return CodeAddress{0x0000, static_cast<std::uint16_t>(line)};
}

} // namespace tidyrun::hosted
