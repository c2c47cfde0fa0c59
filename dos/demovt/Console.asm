; Lines on the console (standard output, so that a batch file can send them to a file), built
; a piece at a time. DS = CS.

out_length      dw 0

; AL to the line.
PutChar:
        push    bx
        mov     bx, [out_length]
        cmp     bx, OutBufferBytes
        jb      .room
        call    FlushOut
        xor     bx, bx
.room:  mov     [OutBuffer+bx], al
        inc     bx
        mov     [out_length], bx
        pop     bx
        ret

; The zero-terminated text at DS:SI.
PutString:
        push    si
        push    ax
.next:  lodsb
        test    al, al
        jz      .done
        call    PutChar
        jmp     .next
.done:  pop     ax
        pop     si
        ret

; EAX in decimal.
PutDecimal:
        pushad
        mov     ebx, 10
        xor     cx, cx
.digit: xor     edx, edx
        div     ebx
        push    dx
        inc     cx
        test    eax, eax
        jnz     .digit
.put:   pop     ax
        add     al, '0'
        call    PutChar
        loop    .put
        popad
        ret

; AL as two hexadecimal digits.
PutHex:
        push    ax
        push    ax
        shr     al, 4
        call    .nibble
        pop     ax
        and     al, 0Fh
        call    .nibble
        pop     ax
        ret
.nibble:
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   jmp     PutChar

FlushOut:
        pusha
        mov     cx, [out_length]
        jcxz    .done
        mov     ah, 40h
        mov     bx, 1
        mov     dx, OutBuffer
        int     21h
        mov     word [out_length], 0
.done:  popa
        ret

EndLine:
        mov     al, 13
        call    PutChar
        mov     al, 10
        call    PutChar
        jmp     FlushOut

; The line ends and so does the program, with errorlevel 1.
FailLine:
        call    EndLine
        mov     ax, 4C01h
        int     21h
