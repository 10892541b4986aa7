#include "platform/dos/interrupts.hpp"

// What the critical-error handler found, written by it through CS (DS is DOS's then).
extern "C" {
volatile std::uint16_t critical_error_code = 0;       // DI on entry: the code in its low byte
volatile std::uint8_t critical_error_flags = 0;       // AH on entry: bit 7 set, not a disk
volatile std::uint16_t critical_device_attribute = 0; // the failing device's header, word 4
volatile std::uint16_t critical_extended_error = 0;   // AH=59h inside the handler, DOS 3+
volatile std::uint8_t critical_dos_major = 0;
// ESP just before the INT 21h of dos_interrupt: where an abandoned call lands.
volatile std::uint32_t dos_landing_esp = 0;
// The stack the fault handlers end the program on.
alignas(4) std::uint8_t fault_stack[1024];
}

// Frame of dos_interrupt after its pushes: EBP, EBX, ESI, EDI (4 each), DS, ES (2 each),
// then the return address, so the Registers pointer is at 24(%esp).
__asm__(R"(
    .section .text.dos_interrupt,"ax",@progbits
    .globl dos_interrupt
dos_interrupt:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 24(%esp), %ebp
    movl %esp, dos_landing_esp
    movw 0(%bp), %ax
    movw 2(%bp), %bx
    movw 4(%bp), %cx
    movw 6(%bp), %dx
    movw 8(%bp), %si
    movw 10(%bp), %di
    movw 14(%bp), %es
    movw 12(%bp), %ds
    int $0x21
    movl 24(%esp), %ebp
    movw %ax, 0(%bp)
    movw %bx, 2(%bp)
    movw %cx, 4(%bp)
    movw %dx, 6(%bp)
    movw %si, 8(%bp)
    movw %di, 10(%bp)
    movw %ds, 12(%bp)
    movw %es, 14(%bp)
    setc 16(%bp)
    movb $0, 17(%bp)
dos_interrupt_return:
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

# INT 24h. DOS enters it inside a failing service, on its own stack and segments. It
# notes the error, never returns to DOS, and lands in dos_interrupt as if the call had
# returned, with the program's stack and segments.
    .section .text.critical_error_handler,"ax",@progbits
    .globl critical_error_handler
critical_error_handler:
    cld
    movw %di, %cs:critical_error_code
    movb %ah, %cs:critical_error_flags
    movw %bp, %ds
    movw 4(%si), %ax
    movw %ax, %cs:critical_device_attribute
    movw $0, %cs:critical_extended_error
    cmpb $3, %cs:critical_dos_major
    jb 1f
    movb $0x59, %ah
    xorw %bx, %bx
    int $0x21
    movw %ax, %cs:critical_extended_error
1:
    cli
    movw %cs, %ax
    movw %ax, %ss
    movl %cs:dos_landing_esp, %esp
    movw %ax, %ds
    movw %ax, %es
    sti
    # DOS stays unsettled after an abandoned call until a call above 0Ch: get version.
    movb $0x30, %ah
    int $0x21
    movl 24(%esp), %ebp
    movb $1, 16(%bp)
    movb $1, 17(%bp)
    jmp dos_interrupt_return

# INT 23h: Ctrl-C does nothing.
    .section .text.ctrl_c_handler,"ax",@progbits
    .globl ctrl_c_handler
ctrl_c_handler:
    iretw

# INT 0 and INT 4, which the program never causes: end it with its error report.
    .section .text.fault_handlers,"ax",@progbits
    .globl divide_error_handler
    .globl overflow_handler
divide_error_handler:
    pushw $11
    jmp 1f
overflow_handler:
    pushw $6
1:
    movw %sp, %bp
    movzwl 0(%bp), %eax
    movzwl 2(%bp), %ebx
    movzwl 4(%bp), %ecx
    cli
    movw %cs, %dx
    movw %dx, %ss
    movl $fault_stack+1024, %esp
    movw %dx, %ds
    movw %dx, %es
    sti
    cld
    pushl %ebx
    pushl %ecx
    pushl %eax
    calll dos_fault_ended
)");

extern "C" {
void critical_error_handler();
void ctrl_c_handler();
void divide_error_handler();
void overflow_handler();
}

namespace tidyrun::dos {

namespace {
constexpr std::uint8_t not_a_disk = 0x80;
// Bit 15 of a device header's attribute word is set for a character device; DOS
// defines no character-device bit at bit 7.
constexpr std::uint16_t character_device_attribute = 0x8000;
} // namespace

CriticalError last_critical_error() {
    CriticalError error;
    error.code = static_cast<std::uint8_t>(critical_error_code & 0xFF);
    error.character_device = (critical_error_flags & not_a_disk) &&
                             (critical_device_attribute & character_device_attribute);
    error.extended_error = critical_extended_error;
    return error;
}

void note_dos_major_version(std::uint8_t major) {
    critical_dos_major = major;
}

std::uint16_t handler_offset(Handler which) {
    switch (which) {
    case Handler::divide_error: return near_offset(reinterpret_cast<void*>(divide_error_handler));
    case Handler::overflow: return near_offset(reinterpret_cast<void*>(overflow_handler));
    case Handler::ctrl_c: return near_offset(reinterpret_cast<void*>(ctrl_c_handler));
    case Handler::critical_error:
        return near_offset(reinterpret_cast<void*>(critical_error_handler));
    }
    return 0;
}

} // namespace tidyrun::dos
