// CRIT24.COM: the critical-error handler of the DOS machine against a failing DOS call of
// our own, since DOSBox never raises INT 24h.
//
// An INT 21h hook takes function E5h as a DOS service that fails the way DOS does: it keeps
// the caller's registers on the caller's stack, switches to a stack and segment registers
// of its own, pushes frames of its own and issues INT 24h with a code, a device kind and a
// device header. Every other function goes on to DOS. Each of 1000 calls, through the very
// dos_interrupt the program uses, must come back as a critical outcome with the code, the
// device kind and the extended error of the last real failure, on the program's own stack
// (the same ESP) with SS = DS = ES = CS and EBX, ESI, EDI, EBP as they were; and the first
// DOS call after landing must be one above 0Ch. Prints PASS or FAIL; exit code 0 or 1.
#include <string_view>

#include "platform/dos/dos_machine.hpp"
#include "platform/dos/interrupts.hpp"

extern "C" {
// Read and written by the hook through CS.
volatile std::uint16_t previous_dos[2] = {}; // offset, segment
volatile std::uint16_t foreign_ss = 0;
volatile std::uint16_t foreign_ds = 0;
volatile std::uint16_t foreign_es = 0;
volatile std::uint16_t header_segment = 0;
volatile std::uint16_t header_offset = 0;
volatile std::uint8_t test_flags = 0;
volatile std::uint16_t test_code = 0;
volatile std::uint16_t caller_ss = 0;
volatile std::uint16_t caller_sp = 0;
volatile std::uint8_t awaiting_first_call = 0;
volatile std::uint8_t first_call_after = 0;
// What the caller of dos_interrupt saw around the call.
volatile std::uint32_t check_esp_before = 0;
volatile std::uint32_t check_esp_after = 0;
volatile std::uint32_t check_ebx = 0;
volatile std::uint32_t check_esi = 0;
volatile std::uint32_t check_edi = 0;
volatile std::uint32_t check_ebp = 0;
volatile std::uint16_t check_ss = 0;
volatile std::uint16_t check_ds = 0;
volatile std::uint16_t check_es = 0;
alignas(16) std::uint8_t foreign_stack[1024 + 16];
alignas(16) std::uint8_t device_header[32];
void failing_dos();
}

__asm__(R"(
    .section .text.failing_dos,"ax",@progbits
    .globl failing_dos
failing_dos:
    cmpb $0xE5, %ah
    je 3f
    cmpb $0, %cs:awaiting_first_call
    je 2f
    pushw %ax
    pushw %bx
    movw %ss, %ax
    movw %cs, %bx
    cmpw %bx, %ax
    popw %bx
    popw %ax
    jne 2f
    movb %ah, %cs:first_call_after
    movb $0, %cs:awaiting_first_call
2:
    ljmpw *%cs:previous_dos
3:
    pushw %ds
    pushw %es
    pushaw
    movw %ss, %cs:caller_ss
    movw %sp, %cs:caller_sp
    cli
    movw %cs:foreign_ss, %ss
    movw $0x3F0, %sp
    sti
    pushw $0xD05D
    pushw $0x5EED
    pushaw
    movw %cs:foreign_ds, %ds
    movw %cs:foreign_es, %es
    movb %cs:test_flags, %ah
    movb $2, %al
    movw %cs:test_code, %di
    movw %cs:header_segment, %bp
    movw %cs:header_offset, %si
    movb $1, %cs:awaiting_first_call
    int $0x24
    # The handler returned to DOS, which it must never do: back to the caller with BAD0h.
    cli
    movw %cs:caller_ss, %ss
    movw %cs:caller_sp, %sp
    sti
    popaw
    popw %es
    popw %ds
    movw $0xBAD0, %ax
    iretw
)");

namespace {

using tidyrun::dos::Registers;

constexpr unsigned rounds = 1000;
constexpr std::uint16_t patterns[4] = {0x1234, 0x9ABC, 0x0F1E, 0x4B5A};

/// Calls dos_interrupt with known values in the registers it must keep, and notes what the
/// caller sees afterwards.
void call_watched(Registers* registers) {
    for (volatile std::uint32_t* value :
         {&check_esp_before, &check_esp_after, &check_ebx, &check_esi, &check_edi, &check_ebp})
        *value = 0;
    for (volatile std::uint16_t* value : {&check_ss, &check_ds, &check_es}) *value = 0;
    __asm__ volatile("pushl %%ebp\n\t"
                     "pushl %0\n\t"
                     "movl $0x12345678, %%ebx\n\t"
                     "movl $0x9ABCDEF0, %%esi\n\t"
                     "movl $0x0F1E2D3C, %%edi\n\t"
                     "movl $0x4B5A6978, %%ebp\n\t"
                     "movl %%esp, %%cs:check_esp_before\n\t"
                     "calll dos_interrupt\n\t"
                     "movl %%esp, %%cs:check_esp_after\n\t"
                     "movl %%ebx, %%cs:check_ebx\n\t"
                     "movl %%esi, %%cs:check_esi\n\t"
                     "movl %%edi, %%cs:check_edi\n\t"
                     "movl %%ebp, %%cs:check_ebp\n\t"
                     "movw %%ss, %%cs:check_ss\n\t"
                     "movw %%ds, %%cs:check_ds\n\t"
                     "movw %%es, %%cs:check_es\n\t"
                     "addl $4, %%esp\n\t"
                     "popl %%ebp"
                     : "+a"(registers)
                     :
                     : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

void print(std::string_view text) {
    Registers registers = tidyrun::dos::dos_registers(0x4000);
    registers.bx = 1;
    registers.cx = static_cast<std::uint16_t>(text.size());
    registers.dx = tidyrun::dos::near_offset(text.data());
    dos_interrupt(&registers);
}

void print_number(unsigned value) {
    char digits[6];
    int at = 6;
    do digits[--at] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0 && at > 0);
    print(std::string_view(digits + at, 6 - at));
}

/// A real DOS failure, so that AH=59h has an extended error to give: 2 for a missing file,
/// 3 for a missing path.
std::uint16_t fail_for_real(unsigned round) {
    static const char missing_file[] = "NOSUCH.FIL";
    static const char missing_path[] = "NO\\SUCH\\PATH.FIL";
    Registers registers = tidyrun::dos::dos_registers(0x3D00);
    registers.dx = tidyrun::dos::near_offset(round % 2 ? missing_path : missing_file);
    dos_interrupt(&registers);
    return registers.carry ? registers.ax : 0;
}

const char* check_round(unsigned round, std::uint16_t segment) {
    static constexpr std::uint8_t codes[] = {0x00, 0x01, 0x02, 0x07, 0x09, 0x0A, 0x0C};
    std::uint8_t code = codes[round % sizeof codes];
    bool not_a_disk = (round / 7) % 2;
    bool character_header = (round / 14) % 2;
    test_code = static_cast<std::uint16_t>(0xA500 | code); // only the low byte is the code
    test_flags = static_cast<std::uint8_t>((not_a_disk ? 0x80 : 0x00) | 0x01);
    device_header[4] = 0;
    device_header[5] = character_header ? 0x80 : 0x00;
    foreign_ds = static_cast<std::uint16_t>(segment + 0x0100 + round % 16);
    foreign_es = static_cast<std::uint16_t>(0xB800 - round % 16);

    std::uint16_t extended = fail_for_real(round);
    if (extended == 0) return "a DOS call that must fail succeeded";
    first_call_after = 0;
    Registers registers = tidyrun::dos::dos_registers(0xE500);
    call_watched(&registers);

    if (check_esp_after != check_esp_before) return "the stack pointer differs after landing";
    if (check_ss != segment || check_ds != segment || check_es != segment)
        return "SS, DS or ES is not the program's segment after landing";
    if (check_ebx != 0x12345678 || check_esi != 0x9ABCDEF0 || check_edi != 0x0F1E2D3C ||
        check_ebp != 0x4B5A6978)
        return "EBX, ESI, EDI or EBP was not kept";
    if (registers.ax == 0xBAD0) return "the handler returned to DOS";
    if (!registers.critical) return "the call did not come back as a critical error";
    if (!registers.carry) return "the abandoned call came back without carry";
    tidyrun::CriticalError error = tidyrun::dos::last_critical_error();
    if (error.code != code) return "the code is not the low byte of DI";
    if (error.character_device != (not_a_disk && character_header))
        return "the device kind is wrong";
    if (error.extended_error != extended) return "the extended error is not DOS's";
    if (first_call_after <= 0x0C) return "the first DOS call after landing is not above 0Ch";
    return nullptr;
}

} // namespace

extern "C" [[noreturn]] void dos_main() {
    using namespace tidyrun;
    dos::DosMachine machine;
    std::uint16_t segment = dos::program_segment();
    foreign_ss = static_cast<std::uint16_t>(segment + (dos::near_offset(foreign_stack) + 15) / 16);
    header_segment = static_cast<std::uint16_t>(segment + dos::near_offset(device_header) / 16);
    header_offset = static_cast<std::uint16_t>(dos::near_offset(device_header) % 16);

    FarPointer old_critical = machine.interrupt_vector(vector::critical_error);
    FarPointer old_dos = machine.interrupt_vector(0x21);
    previous_dos[0] = old_dos.offset;
    previous_dos[1] = old_dos.segment;
    machine.set_interrupt_vector(vector::critical_error,
                                 machine.handler_address(Handler::critical_error));
    machine.set_interrupt_vector(
        0x21, FarPointer{segment, dos::near_offset(reinterpret_cast<void*>(failing_dos))});

    const char* failure = nullptr;
    unsigned round = 0;
    for (; round < rounds && failure == nullptr; ++round) failure = check_round(round, segment);

    machine.set_interrupt_vector(0x21, old_dos);
    machine.set_interrupt_vector(vector::critical_error, old_critical);
    if (failure != nullptr) {
        print("FAIL crit24: round ");
        print_number(round);
        print(": ");
        print(std::string_view(failure, __builtin_strlen(failure)));
        print("\r\n");
        machine.terminate(1);
    }
    print("PASS crit24: ");
    print_number(rounds);
    print(" critical errors abandoned and landed\r\n");
    machine.terminate(0);
}
