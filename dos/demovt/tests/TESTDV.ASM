; The DOS player's test program: it talks to the resident DEMOVT as the show does (INT 2Fh, the
; state block, the command entry) and says what it saw on standard output.
;
;   TESTDV L N [Q] starts the music and logs the first N ticks: one line a tick, the model's
;                timeline format (TICK ORDER ROW TICKINROW BPM[ BYTE=VALUE...]), byte 1 cleared
;                after each tick as the show clears it; then "# bios B ticks N missed M". With
;                Q, the card's interrupts stop after tick Q (its IRQ masked in the PIC), as a
;                card that stops interrupting would
;   TESTDV C     the commands, the entry's registers and the counter, line by line; errorlevel 1
;                when one fails
;   TESTDV D     errorlevel 0 when DEMOVT answers the installation check, 1 when not
;   TESTDV Q     as the show ends: stop, ask for the unload (207h), exit
;   TESTDV H     stays resident with an INT 2Fh handler of its own (AX 7A01h: AX 7A02h, ES its
;                segment), chaining the rest
;   TESTDV R     takes that handler out again and frees it
;   TESTDV X     other INT 2Fh calls pass through DEMOVT: 7A01h reaches the handler below it, an
;                installation check with a wrong register is not answered; errorlevel 1 if not
;   TESTDV M     prints the largest block DOS can give, in paragraphs
;   TESTDV S     the sides the card plays: with 204h 0 (mono) every frame of the DMA buffer has
;                the same left and right, with 1 (stereo) not; errorlevel 1 when not, or the
;                music is silent, or the card plays mono
;   TESTDV P N   the peaks: starts the music in stereo with interpolation N (205h) and prints
;                the lowest and highest sample the mixer writes into the DMA buffer over a
;                second, "peaks LOW to HIGH" (8-bit samples less 128)
;   TESTDV B [N] starts the music and counts the turns of an empty loop over 10 s of the BIOS
;                clock (182 of its ticks): what the player leaves of the processor; with N,
;                in stereo with interpolation N (205h)
;   TESTDV G     starts the music and polls the VGA's retrace bit as the show waits for it, over
;                10 s of the BIOS clock, each turn timed on the PIT's channel 2: "longest turn U us,
;                R retraces seen, H hidden" (a turn is the loop's own few microseconds and
;                whatever interrupts came in it; a retrace is hidden when none was seen for
;                more than 1.5 of the VGA's frames)
        cpu     386
        bits    16
        org     100h
        jmp     Main

DmaFrames       equ 128         ; the DMA buffer's frames: Mixer.asm's BufferFrames

; --- the resident part of H ---
previous_int2f  dd 0
HookHandler:
        cmp     ax, 7A01h
        jne     .chain
        mov     ax, 7A02h
        push    cs
        pop     es
        iret
.chain: jmp     far [cs:previous_int2f]
hook_end:

OutBufferBytes  equ 4096
%include "../Console.asm"

state_segment   dw 0
entry           dd 0
failures        dw 0
last_ticks      dd 0
wanted_ticks    dd 0
missed          dd 0
bios_start      dd 0
now_bytes       times 256 db 0
before_bytes    times 256 db 0
now_position    times 5 db 0

Main:
        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        and     al, 0DFh
        cmp     al, 'M'
        je      LargestBlock
        cmp     al, 'H'
        je      Hook
        cmp     al, 'R'
        je      Release
        push    si
        call    FindPlayer
        pop     si
        cmp     al, 'D'
        je      Detect
        cmp     al, 'X'
        je      Chain
        cmp     byte [found], 0
        je      Absent
        cmp     al, 'L'
        je      Log
        cmp     al, 'C'
        je      Commands
        cmp     al, 'Q'
        je      Quit
        cmp     al, 'B'
        je      Bench
        cmp     al, 'S'
        je      Sides
        cmp     al, 'P'
        je      Peaks
        cmp     al, 'G'
        je      Gaps
        mov     si, UsageText
        call    PutString
        jmp     FailLine
UsageText       db 'usage: TESTDV L N | C | D | Q | B [N] | G | S | P N | H | R | X | M', 0
AbsentText      db 'DEMOVT not detected', 0
PresentText     db 'DEMOVT detected', 0

Absent: mov     si, AbsentText
        call    PutString
        jmp     FailLine

; found 0: no player. Otherwise state_segment and entry, as the show's detection takes them.
FindPlayer:
        push    ax
        mov     ax, 5654h
        mov     bx, 5472h
        mov     cx, 6163h
        xor     di, di
        mov     es, di
        int     2Fh
        test    ax, ax
        jnz     .none
        cmp     bx, 3F17h
        jne     .none
        cmp     cx, 1343h
        jne     .none
        les     bx, [es:di-4]   ; the state block (offset 0)
        mov     [state_segment], es
        mov     eax, [es:bx+121h]
        mov     [entry], eax
        mov     byte [found], 1
.none:  pop     ax
        ret
found   db 0

; Command AX through the entry, as the show sends it.
Send:   push    ax
        call    far [entry]
        mov     es, [state_segment]
        ret

Detect: cmp     byte [found], 0
        je      Absent
        mov     si, PresentText
        call    PutString
        call    EndLine
        mov     ax, 4C00h
        int     21h

Bench:  call    ReadNumber
        cmp     byte [si-1], '0'
        jb      .start          ; no number: the options as they are
        cmp     byte [si-1], '9'
        ja      .start
        mov     es, [state_segment]
        mov     byte [es:203h], 1
        mov     byte [es:204h], 1
        mov     [es:205h], al
.start: xor     ax, ax
        call    Send
        xor     bx, bx
        mov     fs, bx
        sti
        mov     eax, [fs:46Ch]
.edge:  cmp     eax, [fs:46Ch]
        je      .edge
        mov     ebx, [fs:46Ch]
        add     ebx, 182
        xor     ecx, ecx
.count: inc     ecx
        cmp     ebx, [fs:46Ch]
        jne     .count
        mov     ax, 1
        call    Send
        mov     eax, ecx
        call    PutDecimal
        call    EndLine
        mov     ax, 4C00h
        int     21h

; --- G: the longest time the foreground waits, and the retraces it misses ---
FramePit        equ 17025       ; the VGA's frame (mode 13h, 70.086 Hz) in PIT counts
LongestText     db 'longest turn ', 0
RetracesText    db ' us, retraces seen ', 0
HiddenText      db ', hidden ', 0
longest         dw 0
retraces_seen   dd 0
retraces_hidden dd 0
last_retrace    dw 0
; The count of channel 2 into AX (it counts down from 65536 over and over).
ReadChannel2:
        mov     al, 80h         ; latch channel 2
        out     43h, al
        in      al, 42h
        mov     ah, al
        in      al, 42h
        xchg    al, ah
        ret
Gaps:   in      al, 61h
        and     al, 0FCh        ; the speaker off,
        or      al, 1           ; channel 2's gate on
        out     61h, al
        mov     al, 0B4h        ; channel 2, both bytes, mode 2
        out     43h, al
        xor     al, al
        out     42h, al
        out     42h, al
        xor     ax, ax
        call    Send
        xor     bx, bx
        mov     fs, bx
        sti
        mov     eax, [fs:46Ch]
.edge:  cmp     eax, [fs:46Ch]
        je      .edge
        mov     ebx, [fs:46Ch]
        add     ebx, 182
        mov     dx, 3DAh
        call    ReadChannel2
        mov     si, ax          ; the count at the turn before
        mov     [last_retrace], ax
        in      al, dx
        mov     cl, al          ; the status at the turn before
.turn:  call    ReadChannel2
        mov     di, si
        sub     di, ax          ; counts since the turn before
        mov     si, ax
        cmp     di, [longest]
        jbe     .status
        mov     [longest], di
.status:
        in      al, dx
        xchg    al, cl
        not     al
        and     al, cl
        test    al, 8
        jz      .next           ; no retrace begun since the turn before
        inc     dword [retraces_seen]
        mov     ax, [last_retrace]
        sub     ax, si
        mov     [last_retrace], si
        cmp     ax, FramePit * 3 / 2
        jb      .next
        movzx   eax, ax         ; frames since the one before, rounded, less the one seen
        add     eax, FramePit / 2
        push    dx
        xor     edx, edx
        push    ecx
        mov     ecx, FramePit
        div     ecx
        pop     ecx
        pop     dx
        dec     eax
        add     [retraces_hidden], eax
.next:  cmp     ebx, [fs:46Ch]
        jne     .turn
        mov     ax, 1
        call    Send
        mov     si, LongestText
        call    PutString
        movzx   eax, word [longest]     ; x 838.1 ns
        imul    eax, eax, 8381
        add     eax, 5000
        xor     edx, edx
        mov     ecx, 10000
        div     ecx
        call    PutDecimal
        mov     si, RetracesText
        call    PutString
        mov     eax, [retraces_seen]
        call    PutDecimal
        mov     si, HiddenText
        call    PutString
        mov     eax, [retraces_hidden]
        call    PutDecimal
        call    EndLine
        mov     ax, 4C00h
        int     21h

; --- P: the peaks ---
PeaksText       db 'peaks', 0
ToText          db ' to', 0
Peaks:  call    ReadNumber
        mov     es, [state_segment]
        mov     byte [es:203h], 1
        mov     byte [es:204h], 1
        mov     [es:205h], al
        mov     bx, [es:22Eh]
        mov     cl, [es:bx]     ; FORMAT_x: log2 of a frame's bytes
        mov     bx, [es:230h]
        mov     gs, [es:bx]
        mov     bp, DmaFrames
        shl     bp, cl          ; the buffer's bytes
        xor     ax, ax
        call    Send
        xor     bx, bx
        mov     fs, bx
        sti
        mov     ebx, [fs:46Ch]
        add     ebx, 2
.fresh: cmp     ebx, [fs:46Ch]  ; until the buffer holds only this music's blocks
        jne     .fresh
        add     ebx, 18
        mov     di, 7FFFh       ; the lowest so far
        mov     dx, -8000h      ; the highest
.scan:  xor     si, si
.sample:
        cmp     cl, 2
        je      .word
        movzx   ax, byte [gs:si]
        sub     ax, 80h
        inc     si
        jmp     .extremes
.word:  mov     ax, [gs:si]
        add     si, 2
.extremes:
        cmp     ax, di
        jge     .not_lower
        mov     di, ax
.not_lower:
        cmp     ax, dx
        jle     .not_higher
        mov     dx, ax
.not_higher:
        cmp     si, bp
        jb      .sample
        cmp     ebx, [fs:46Ch]
        jne     .scan
        push    dx
        mov     ax, 1
        call    Send
        mov     si, PeaksText
        call    PutString
        movsx   eax, di
        call    PutSigned
        mov     si, ToText
        call    PutString
        pop     ax
        movsx   eax, ax
        call    PutSigned
        call    EndLine
        mov     ax, 4C00h
        int     21h

; --- S: the sides ---
MonoCard        db 'the card plays mono', 0
SilentText      db 'silent: no sound in the DMA buffer', 0
MonoText        db '204h 0: left and right the same in all 128 frames of the DMA buffer; 204h 1: ', 0
DifferText      db ' of them differ', 0
SameText        db 'with 204h 0 the sides differ in frames: ', 0
sides_format    db 0
Sides:  mov     es, [state_segment]
        mov     bx, [es:22Eh]
        mov     al, [es:bx]     ; FORMAT_x: 0 mono, 1 8-bit stereo, 2 16-bit stereo
        mov     si, MonoCard
        test    al, al
        jz      .fail
        mov     [sides_format], al
        mov     byte [es:203h], 1
        mov     byte [es:204h], 0
        xor     ax, ax
        call    Send
        call    .wait
        mov     si, SilentText
        test    dx, dx
        jz      .fail
        mov     si, SameText
        test    cx, cx
        jnz     .differ
        mov     byte [es:204h], 1
        call    .wait
        push    cx
        mov     ax, 1
        call    Send
        mov     si, MonoText
        call    PutString
        pop     ax
        movzx   eax, ax
        push    ax
        call    PutDecimal
        mov     si, DifferText
        call    PutString
        pop     ax
        test    ax, ax
        jz      FailLine
        call    EndLine
        mov     ax, 4C00h
        int     21h
.differ:
        push    cx
        mov     ax, 1
        call    Send
        call    PutString
        pop     ax
        movzx   eax, ax
        call    PutDecimal
        jmp     FailLine
.fail:  push    si
        mov     ax, 1
        call    Send
        pop     si
        call    PutString
        jmp     FailLine
; A second of music, then the DMA buffer's DmaFrames frames: CX of them with sides that differ, DX
; with sound on the left.
.wait:  xor     bx, bx
        mov     fs, bx
        sti
        mov     eax, [fs:46Ch]
        add     eax, 19
.tick:  cmp     eax, [fs:46Ch]
        jne     .tick
        mov     es, [state_segment]
        mov     bx, [es:230h]
        mov     fs, [es:bx]
        xor     si, si
        xor     cx, cx
        xor     dx, dx
        mov     di, DmaFrames
        cli                     ; no block mixed again while it is read
.frame: cmp     byte [sides_format], 2
        je      .words
        mov     al, [fs:si]     ; unsigned 8-bit: left, right
        mov     ah, [fs:si+1]
        add     si, 2
        cmp     al, 80h
        je      .same8
        inc     dx
.same8: cmp     al, ah
        je      .next
        inc     cx
        jmp     .next
.words: mov     ax, [fs:si]     ; signed 16-bit
        mov     bx, [fs:si+2]
        add     si, 4
        test    ax, ax
        jz      .same16
        inc     dx
.same16:
        cmp     ax, bx
        je      .next
        inc     cx
.next:  dec     di
        jnz     .frame
        sti
        mov     es, [state_segment]
        ret

Quit:   mov     ax, 1
        call    Send
        mov     byte [es:207h], 1
        mov     ax, 4C00h
        int     21h

LargestBlock:
        mov     ah, 4Ah         ; a program has all memory until it gives some back
        mov     bx, 1000h
        int     21h
        mov     ah, 48h
        mov     bx, 0FFFFh
        int     21h
        movzx   eax, bx
        call    PutDecimal
        call    EndLine
        mov     ax, 4C00h
        int     21h

Hook:   mov     ax, 352Fh
        int     21h
        mov     [previous_int2f], bx
        mov     [previous_int2f+2], es
        mov     ax, 252Fh
        mov     dx, HookHandler
        int     21h
        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     word [2Ch], 0
        mov     si, HookedText
        call    PutString
        call    EndLine
        mov     dx, (hook_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
HookedText      db 'INT 2Fh hooked', 0

Release:
        mov     ax, 7A01h
        int     2Fh
        mov     si, NoHookText
        cmp     ax, 7A02h
        jne     .fail
        xor     bx, bx
        mov     fs, bx
        mov     si, NotOnTopText
        cmp     word [fs:2Fh*4], HookHandler
        jne     .fail
        mov     bx, es
        cmp     [fs:2Fh*4+2], bx
        jne     .fail
        cli
        mov     eax, [es:previous_int2f]
        mov     [fs:2Fh*4], eax
        sti
        mov     ah, 49h
        int     21h
        mov     si, ReleasedText
        call    PutString
        call    EndLine
        mov     ax, 4C00h
        int     21h
.fail:  call    PutString
        jmp     FailLine
NoHookText      db 'no INT 2Fh hook to release', 0
NotOnTopText    db 'the INT 2Fh hook is not the last one', 0
ReleasedText    db 'INT 2Fh hook released', 0

Chain:  mov     si, AbsentText
        cmp     byte [found], 0
        je      .fail
        mov     ax, 7A01h
        int     2Fh
        mov     si, NotChainedText
        cmp     ax, 7A02h
        jne     .fail
        mov     ax, 5654h
        mov     bx, 5472h
        mov     cx, 6164h
        xor     di, di
        mov     es, di
        int     2Fh
        mov     si, WrongAnswerText
        cmp     bx, 3F17h
        je      .fail
        mov     si, ChainedText
        call    PutString
        call    EndLine
        mov     ax, 4C00h
        int     21h
.fail:  call    PutString
        jmp     FailLine
NotChainedText  db 'INT 2Fh AX=7A01h did not reach the handler below DEMOVT', 0
WrongAnswerText db 'DEMOVT answered an installation check with CX=6164h', 0
ChainedText     db 'INT 2Fh calls chained', 0

; --- L: the timeline ---
quiet_after     dd 0
; The card's IRQ masked in the PIC: no more of its interrupts come.
QuietCard:
        push    es
        mov     es, [state_segment]
        mov     bx, [es:232h]
        mov     cl, [es:bx]
        pop     es
        mov     dx, 21h
        cmp     cl, 8
        jb      .pic
        mov     dx, 0A1h
        sub     cl, 8
.pic:   mov     ah, 1
        shl     ah, cl
        cli
        in      al, dx
        or      al, ah
        out     dx, al
        sti
        ret

Log:    call    ReadNumber
        mov     [wanted_ticks], eax
        call    ReadNumber
        mov     [quiet_after], eax
        mov     es, [state_segment]
        cli
        mov     dword [es:125h], 0
        sti
        push    es
        push    word 40h
        pop     es
        mov     eax, [es:6Ch]
        mov     [bios_start], eax
        pop     es
        xor     ax, ax
        call    Send
.poll:  cli
        mov     eax, [es:125h]
        cmp     eax, [last_ticks]
        jne     .tick
        sti
        jmp     .poll
.tick:  push    eax
        xor     si, si
        mov     di, now_bytes
        mov     cx, 256
.copy:  mov     al, [es:si]
        mov     [di], al
        inc     si
        inc     di
        loop    .copy
        mov     si, 220h
        mov     di, now_position
        mov     cx, 5
.copy_position:
        mov     al, [es:si]
        mov     [di], al
        inc     si
        inc     di
        loop    .copy_position
        cmp     byte [now_bytes+1], 0
        je      .no_clear
        mov     byte [es:1], 0
.no_clear:
        sti
        pop     eax
        mov     edx, eax
        sub     edx, [last_ticks]
        dec     edx
        add     [missed], edx
        mov     [last_ticks], eax
        call    PutDecimal
        movsx   eax, byte [now_position]
        call    PutSigned
        movzx   eax, byte [now_position+1]
        call    PutSpaceDecimal
        movzx   eax, byte [now_position+2]
        call    PutSpaceDecimal
        movzx   eax, byte [now_position+4]
        call    PutSpaceDecimal
        xor     bx, bx
.diff:  mov     al, [now_bytes+bx]
        cmp     al, [before_bytes+bx]
        je      .same
        mov     [before_bytes+bx], al
        movzx   eax, bx
        call    PutSpaceDecimal
        mov     al, '='
        call    PutChar
        movzx   eax, byte [now_bytes+bx]
        call    PutDecimal
.same:  inc     bx
        cmp     bx, 256
        jb      .diff
        mov     byte [before_bytes+1], 0
        call    NewLine
        mov     eax, [last_ticks]
        cmp     eax, [quiet_after]
        jne     .loud
        call    QuietCard
.loud:  mov     eax, [last_ticks]
        cmp     eax, [wanted_ticks]
        jb      .poll
        push    es
        push    word 40h
        pop     es
        mov     eax, [es:6Ch]
        pop     es
        sub     eax, [bios_start]
        push    eax
        mov     ax, 1
        call    Send
        mov     si, BiosText
        call    PutString
        pop     eax
        call    PutDecimal
        mov     si, TicksText
        call    PutString
        mov     eax, [last_ticks]
        call    PutDecimal
        mov     si, MissedText
        call    PutString
        mov     eax, [missed]
        call    PutDecimal
        call    EndLine
        mov     ax, 4C00h
        int     21h
BiosText        db '# bios ', 0
TicksText       db ' ticks ', 0
MissedText      db ' missed ', 0

; The decimal number after the command letter (DS:SI), into EAX.
ReadNumber:
        xor     eax, eax
.skip:  cmp     byte [si], ' '
        jne     .digit
        inc     si
        jmp     .skip
.digit: movzx   ebx, byte [si]
        sub     bl, '0'
        jb      .done
        cmp     bl, 9
        ja      .done
        imul    eax, eax, 10
        add     eax, ebx
        inc     si
        jmp     .digit
.done:  ret

PutSpaceDecimal:
        push    ax
        mov     al, ' '
        call    PutChar
        pop     ax
        jmp     PutDecimal

PutSigned:
        push    ax
        mov     al, ' '
        call    PutChar
        pop     ax
        test    eax, eax
        jns     PutDecimal
        push    ax
        mov     al, '-'
        call    PutChar
        pop     ax
        neg     eax
        jmp     PutDecimal

NewLine:
        mov     al, 13
        call    PutChar
        mov     al, 10
        jmp     PutChar

%include "Commands.asm"

OutBuffer:
