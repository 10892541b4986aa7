/* A .COM program: one 64 KB segment, the image loaded at 100h after the program segment
   prefix, then the zeroed storage, the string storage and the stack at the top. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 0x1800;

SECTIONS
{
    program_segment_prefix = 0;

    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;

    /* Nothing runs static constructors or destructors here. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .fini_array : { *(.fini_array .fini_array.* .dtors .dtors.*) }

    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }

    string_storage_start = __bss_end;
    string_storage_end = 0x10000 - STACK_SIZE;

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0 && SIZEOF(.fini_array) == 0,
       "static constructors or destructors: globals must be constant-initialised")
ASSERT(__image_end <= 0xFF00, "the image does not fit below FF00h")
ASSERT(__bss_end + 0x1000 <= 0x10000, "less than 4 KB left for the stack")
ASSERT(string_storage_end > string_storage_start, "no room left for string storage")
