; INT n and CALL FAR for the program on DOS, called from the compiler's 16-bit code: arguments
; in 32-bit stack slots, a 32-bit return address, EBX, ESI, EDI and EBP kept. The handler gets
; every register from the Registers block and leaves every register in it, flags included.
BITS 16

; struct Registers: ax bx cx dx si di bp sp ds es ss flags, one word each
%define R_AX 0
%define R_BX 2
%define R_CX 4
%define R_DX 6
%define R_SI 8
%define R_DI 10
%define R_BP 12
%define R_DS 16
%define R_ES 18
%define R_FLAGS 22

section .data
farTarget: dw 0, 0

section .text

; void DosInterrupt(uint32_t vector, Registers* regs)
global DosInterrupt
DosInterrupt:
    push ebp
    push ebx
    push esi
    push edi
    push ds
    push es
    ; 4 dwords and 2 words saved above the return address: the arguments are at ESP+24 and +28
    mov al, [esp+24]
    mov [cs:.instruction+1], al  ; the vector goes into the INT itself
    jmp short .loaded            ; a jump empties the prefetch queue of the old byte
.loaded:
    mov esi, [esp+28]
    push si                      ; the block's offset, for after the call
    mov ax, [si+R_AX]
    mov bx, [si+R_BX]
    mov cx, [si+R_CX]
    mov dx, [si+R_DX]
    mov di, [si+R_DI]
    mov bp, [si+R_BP]
    mov es, [si+R_ES]
    push word [si+R_DS]
    mov si, [si+R_SI]
    pop ds
.instruction:
    int 0
    pushf
    push ds
    push si
    push bp
    mov bp, sp                   ; [bp] bp, [bp+2] si, [bp+4] ds, [bp+6] flags, [bp+8] block
    push ss
    pop ds
    mov si, [bp+8]
    mov [si+R_AX], ax
    mov [si+R_BX], bx
    mov [si+R_CX], cx
    mov [si+R_DX], dx
    mov [si+R_DI], di
    mov [si+R_ES], es
    pop word [si+R_BP]
    pop word [si+R_SI]
    pop word [si+R_DS]
    pop word [si+R_FLAGS]
    add sp, 2
    pop es
    pop ds
    pop edi
    pop esi
    pop ebx
    pop ebp
    o32 ret

; void DosFarCall(uint32_t offset, uint32_t segment, uint32_t argument): PUSH argument, CALL FAR;
; the routine called takes the argument off the stack itself (RETF 2).
global DosFarCall
DosFarCall:
    push ebp
    push ebx
    push esi
    push edi
    push ds
    push es
    mov ax, [esp+24]
    mov [farTarget], ax
    mov ax, [esp+28]
    mov [farTarget+2], ax
    push word [esp+32]
    call far [farTarget]
    pop es
    pop ds
    pop edi
    pop esi
    pop ebx
    pop ebp
    o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
