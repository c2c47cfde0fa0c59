; TESTDV C: the command entry and the counter, each check one line ("ok ..." or "FAIL ...").

; Jumps on condition %1 to a pass, else a failure, named %2.
%macro expect 2
        j%1     %%pass
        mov     si, %%name
        call    Failed
        jmp     %%done
%%pass: mov     si, %%name
        call    Passed
        jmp     %%done
%%name: db      %2, 0
%%done:
%endmacro

OkText          db 'ok ', 0
FailText        db 'FAIL ', 0

Passed: push    si
        mov     si, OkText
        jmp     Report
Failed: push    si
        inc     word [failures]
        mov     si, FailText
Report: call    PutString
        pop     si
        call    PutString
        call    EndLine
        mov     es, [state_segment]
        ret

; Waits for CX edges of the BIOS clock.
WaitBios:
        push    es
        push    word 40h
        pop     es
        sti
.edge:  mov     eax, [es:6Ch]
.same:  cmp     eax, [es:6Ch]
        je      .same
        loop    .edge
        pop     es
        ret

Commands:
        mov     es, [state_segment]
        mov     ax, es
        shl     eax, 16
        mov     ax, 218h
        cmp     [entry], eax
        expect  e, "the command entry's far pointer at 121h is segment:0218h"

        mov     ax, 1
        call    Send
        cli
        mov     dword [es:125h], 0
        sti
        mov     cx, 4
        call    WaitBios
        cmp     dword [es:125h], 0
        expect  e, "stopped: no ticks"

        mov     byte [es:77h], 5Ah
        xor     ax, ax
        call    Send
        cmp     dword [es:125h], 1
        expect  e, "start: the first tick is counted at once"
        cmp     byte [es:77h], 0
        expect  e, "start: the state bytes start again from 0"
        cmp     word [es:220h], 0
        expect  e, "start: from order 0, row 0"
        mov     cx, 9
        call    WaitBios
        cmp     dword [es:125h], 20
        expect  a, "about 25 ticks in half a second (more than 20)"
        cmp     dword [es:125h], 30
        expect  b, "about 25 ticks in half a second (fewer than 30)"

        mov     ax, 3
        call    Send
        cmp     word [es:220h], 0
        expect  ne, "ensure (3) leaves music that plays as it is"
        mov     ax, 2
        call    Send
        cmp     byte [es:225h], 1
        expect  e, "poll (2) keeps it playing"
        mov     ax, 7
        call    Send
        cmp     byte [es:225h], 1
        expect  e, "an unknown command (7) is ignored"

        ; DS, SS, BP kept; the argument word dropped by the entry.
        mov     bx, ds
        mov     bp, 1234h
        mov     dx, sp
        push    word 2
        call    far [entry]
        mov     ax, ds
        cmp     ax, bx
        jne     .registers
        cmp     bp, 1234h
        jne     .registers
        cmp     sp, dx
        jne     .registers
        mov     ax, ss
        cmp     ax, bx
.registers:
        expect  e, "the entry keeps DS, SS and BP and drops its argument (RETF 2)"

        cli
        mov     dword [es:125h], 7FFFFFFFh
        sti
.wrap:  cmp     dword [es:125h], 7FFFFFFFh
        je      .wrap
        cmp     dword [es:125h], 80000000h
        expect  e, "PlayerTicks goes on from what the program stored there (7FFFFFFFh + 1)"

        ; Player ticks over 18 BIOS ticks (0.989 s): 49.4 at 50 a second.
        mov     cx, 1
        call    WaitBios
        mov     ebx, [es:125h]
        mov     cx, 18
        call    WaitBios
        mov     eax, [es:125h]
        sub     eax, ebx
        cmp     eax, 48
        expect  ae, "the BIOS clock keeps 18.2 Hz while the music plays (48 or more ticks in 18 of its)"
        cmp     eax, 51
        expect  be, "the BIOS clock keeps 18.2 Hz while the music plays (51 or fewer ticks in 18 of its)"

        mov     ax, 1
        call    Send
        mov     ebx, [es:125h]
        cmp     byte [es:225h], 0
        expect  e, "stop (1): not playing"
        mov     cx, 4
        call    WaitBios
        cmp     [es:125h], ebx
        expect  e, "stop (1): no more ticks"

        mov     ax, 3
        call    Send
        cmp     word [es:220h], 0
        expect  e, "ensure (3) starts stopped music from order 0, row 0"
        cmp     byte [es:225h], 1
        expect  e, "ensure (3): playing"
        mov     ax, 1
        call    Send

        mov     ax, 4C00h
        cmp     word [failures], 0
        je      .exit
        mov     al, 1
.exit:  int     21h
