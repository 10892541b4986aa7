// Start-up of a .COM program: DOS enters at 100h with CS = DS = ES = SS = the program
// segment prefix. It checks that DOS gave a whole 64 KB segment, zeroes the storage that
// the image does not hold, puts the stack at the top of the segment and calls dos_main.

__asm__(R"(
    .section .startup,"ax",@progbits
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $0x1000, %ax
    jb 1f
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movl $0xFFFC, %esp
    calll dos_main
    movw $0x4CFF, %ax
    int $0x21
1:
    movw $no_room_message, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4CFF, %ax
    int $0x21

    .section .rodata.no_room_message,"a",@progbits
no_room_message:
    .ascii "Not enough memory: the program needs 64 KB.\r\n$"
)");
