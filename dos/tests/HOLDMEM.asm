; HOLDMEM n PROGRAM: holds conventional memory so that the largest free block is n KiB, then
; runs PROGRAM (a .COM or .EXE in the current folder, no arguments) in what is left, and ends
; with its exit code. For the DOSBox tests of the show with too little memory.
BITS 16
org 0x100

start:
    mov sp, stackTop
    ; Keep only this program's own paragraphs.
    mov bx, (programEnd - start + 0x100 + 15) / 16
    mov ah, 0x4A
    int 0x21
    jc fail

    ; The wanted size in KiB, decimal, from the command tail; then the program's name.
    mov si, 0x81
    call skipSpaces
    xor ax, ax
.digit:
    mov bl, [si]
    sub bl, '0'
    cmp bl, 9
    ja .number
    mov cx, 10
    mul cx
    xor bh, bh
    add ax, bx
    inc si
    jmp .digit
.number:
    mov cl, 6
    shl ax, cl                 ; KiB to paragraphs
    mov [wanted], ax
    call skipSpaces
    mov di, programName
.name:
    lodsb
    cmp al, ' '
    jbe .named
    stosb
    jmp .name
.named:
    mov byte [di], 0

    ; The largest free block, less what the program is to have, is held.
    mov bx, 0xFFFF
    mov ah, 0x48
    int 0x21
    sub bx, [wanted]
    jbe .run
    mov ah, 0x48
    int 0x21
    jc fail

.run:
    mov [parameters + 4], cs   ; command tail, FCBs: ours
    mov [parameters + 8], cs
    mov [parameters + 12], cs
    mov dx, programName
    mov bx, parameters
    mov ax, 0x4B00
    int 0x21
    mov bx, cs                 ; DOS 2 lost everything but CS:IP over EXEC
    mov ds, bx
    mov es, bx
    mov ss, bx
    mov sp, stackTop
    jc fail
    mov ah, 0x4D               ; the program's exit code
    int 0x21
    mov ah, 0x4C
    int 0x21

fail:
    mov dx, failed
    mov ah, 0x09
    int 0x21
    mov ax, 0x4CFF
    int 0x21

skipSpaces:
    cmp byte [si], ' '
    jne .done
    inc si
    jmp skipSpaces
.done:
    ret

failed: db "HOLDMEM: DOS refused", 13, 10, "$"
emptyTail: db 0, 13
parameters:
    dw 0                       ; the environment: a copy of ours
    dw emptyTail, 0
    dw 0x5C, 0
    dw 0x6C, 0
wanted: dw 0
programName: times 80 db 0
    align 2
    times 256 db 0
stackTop:
programEnd:
