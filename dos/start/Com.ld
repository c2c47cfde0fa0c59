/* A .COM program: one 64 KiB segment from offset 100h, code first, the uninitialised data last
   and not in the file; the stack grows down from the segment's top. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS {
    . = 0x100;
    .text : { *(.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) . = ALIGN(2); __bss_end = .; }
    /* The stack needs room between the data and the segment's top. */
    ASSERT(__bss_end <= 0xE000, "the program leaves too little of its segment for the stack")
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
