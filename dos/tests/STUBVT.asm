; STUBVT: a stand-in for the resident player in the DOSBox tests of what the show does before
; the music's markers matter (its stops at a missing or short picture and at too little memory,
; the cycles its counted opening scenes need): it stays resident, answers the multiplex
; installation check as the player does with a state block of zeros and a command entry that
; does nothing, and counts a tick at each BIOS clock tick (18.2 Hz) so that the set-up's wait
; ends. It plays nothing and sets no marker, so the show never gets past its boxes.
BITS 16
org 0x100

start:
    jmp install

oldMultiplex: dd 0
statePointer: dd 0               ; the far pointer just below the answer address
answer:

multiplex:
    cmp ax, 0x5654
    jne .chain
    cmp bx, 0x5472
    jne .chain
    cmp cx, 0x6163
    jne .chain
    xor ax, ax
    mov bx, 0x3F17
    mov cx, 0x1343
    push cs
    pop es
    mov di, answer
    iret
.chain:
    jmp far [cs:oldMultiplex]

command:
    retf 2

oldTimer: dd 0
timer:
    add word [cs:state + 0x125], 1
    adc word [cs:state + 0x127], 0
    jmp far [cs:oldTimer]

    align 16
state:
    times 0x300 db 0
residentEnd:

install:
    mov word [state + 0x121], command
    mov [state + 0x123], cs
    mov word [statePointer], state
    mov [statePointer + 2], cs
    mov ax, 0x352F
    int 0x21
    mov [oldMultiplex], bx
    mov [oldMultiplex + 2], es
    mov dx, multiplex
    mov ax, 0x252F
    int 0x21
    mov ax, 0x3508
    int 0x21
    mov [oldTimer], bx
    mov [oldTimer + 2], es
    mov dx, timer
    mov ax, 0x2508
    int 0x21
    mov dx, (residentEnd - start + 0x100 + 15) / 16
    mov ax, 0x3100
    int 0x21
