; The entry of a .COM program: DOS starts it at PSP:0100h with CS = DS = ES = SS = the PSP and
; SP at the top of the 64 KiB segment when the memory block holds that much. Zeroes the
; uninitialised data, sets the x87 to its defaults and calls DosMain.
BITS 16

extern DosMain
extern __bss_start
extern __bss_end

section .start
global _start
_start:
    cld
    ; The program's code, data and stack take the whole 64 KiB segment.
    mov ax, [2]
    mov bx, cs
    sub ax, bx
    cmp ax, 0x1000
    jae .enough
    mov dx, lowMemory
    mov ah, 0x09
    int 0x21
    mov ax, 0x4C01
    int 0x21
.enough:
    mov sp, 0xFFFE
    and esp, 0x0000FFFF      ; the compiled code addresses the stack through ESP
    mov di, __bss_start
    mov cx, __bss_end
    sub cx, di
    xor al, al
    rep stosb
    fninit
    call dword DosMain       ; never returns: the program ends through DOS

section .rodata
lowMemory: db "Memoria base insuficiente", 13, 10, "$"

section .note.GNU-stack noalloc noexec nowrite progbits
