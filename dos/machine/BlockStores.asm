; The rows of a filled box in one call, for the program on DOS (RealMode.h's FillRows). A box
; frame fills some 1,500 rows and a pulse some 2,300, so a row is eight instructions around its
; REP STOSD: the bytes after the double words are one or two plain stores, each loop made for
; its number of them. Called from the compiler's 16-bit code: arguments in 32-bit stack slots, a
; 32-bit return address, EBX, ESI, EDI and EBP kept, DS = SS = the program's segment (where the
; row table is).
BITS 16

section .data
storeCount: dw 0
storeLimit: dw 0
storeDoubleWords: dw 0

section .text

; One loop over the rows for runs with %1 bytes after their double words (0 to 3). BP counts up
; to 0 by the table's words, SI is the table's end; BX is the last start whose run ends at or
; below the limit: a row that starts beyond it takes the careful way.
%macro ROWS 1
.rows%1:
    mov di, [bp+si]
    add di, dx                   ; the row's start, wrapping as DI does
    cmp di, bx
    ja .clip%1
    mov cx, [storeDoubleWords]
    rep stosd
%if %1 & 2
    stosw
%endif
%if %1 & 1
    stosb
%endif
.next%1:
    add bp, 2
    jnz .rows%1
    jmp .done
.clip%1:
    call StoreBelowLimit
    jmp .next%1
%endmacro

; void DosFillRows(uint32_t segment, uint32_t rowOffsets, uint32_t rows, uint32_t column,
;                  uint32_t count, uint32_t value, uint32_t limit)
; For each of `rows` words at DS:rowOffsets: `count` bytes of `value` from segment:(word + column),
; the run wrapping at 64 KiB, of which only the bytes at offsets below `limit` are stored.
global DosFillRows
DosFillRows:
    push ebp
    push ebx
    push esi
    push edi
    push es
    ; 4 dwords and a word saved above the return address: argument k is at ESP+22+4k
    mov es, [esp+22]
    mov si, [esp+26]
    mov bp, [esp+30]
    mov dx, [esp+34]             ; column
    mov bx, [esp+38]
    mov [storeCount], bx
    movzx eax, byte [esp+42]
    imul eax, eax, 0x01010101    ; the byte in all four lanes, for STOSD
    mov cx, [esp+46]
    mov [storeLimit], cx
    cld
    add bp, bp
    jz .done
    add si, bp
    neg bp
    sub cx, bx                   ; limit - count: the last start that fits
    jb .allClipped
    xchg bx, cx
    shr cx, 2
    mov [storeDoubleWords], cx
    mov cx, [storeCount]
    and cx, 3
    jz .rows0
    cmp cx, 2
    jb .rows1
    je .rows2
    jmp .rows3
    ROWS 0
    ROWS 1
    ROWS 2
    ROWS 3
; A run longer than the limit: no row fits whole.
.allClipped:
    mov di, [bp+si]
    add di, dx
    call StoreBelowLimit
    add bp, 2
    jnz .allClipped
.done:
    pop es
    pop edi
    pop esi
    pop ebx
    pop ebp
    o32 ret

; A run from DI that ends beyond the limit: the part of it from its start below the limit, then,
; if it wraps past FFFFh, the part from offset 0 below the limit. Keeps all but CX and DI.
StoreBelowLimit:
    mov cx, di
    add cx, [storeCount]         ; a carry: the run wraps, ending CX bytes beyond FFFFh
    jc .wraps
    mov cx, [storeLimit]
    sub cx, di
    jbe .none
    jmp StoreRun
.wraps:
    push cx
    mov cx, [storeLimit]
    sub cx, di
    jbe .fromZero
    call StoreRun
.fromZero:
    pop cx
    cmp cx, [storeLimit]
    jbe .wrapped
    mov cx, [storeLimit]
.wrapped:
    xor di, di
    jmp StoreRun
.none:
    ret

; CX bytes of AL (all four lanes of EAX) at ES:DI upwards.
StoreRun:
    push cx
    shr cx, 2
    rep stosd
    pop cx
    and cx, 3
    rep stosb
    ret

section .note.GNU-stack noalloc noexec nowrite progbits
