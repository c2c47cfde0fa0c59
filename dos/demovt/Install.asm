; The program as DOS starts it: DEMOVT loads the music and goes resident (DEMOVT /R:HZ: mixing
; at HZ with a Sound Blaster); DEMOVT /U unloads the copy that is resident. Everything from here
; on is given back to DOS when it goes resident.

Usage           db 'usage: DEMOVT [/R:HZ] (loads MUSIC.MOD and MUSIC.CUE and stays resident, with a Sound Blaster mixing at HZ, 22050 unless given) or DEMOVT /U (unloads it)', 0
BadRate         db 'DEMOVT: the mixing rate (/R:HZ) must be from 4000 to 22050 Hz', 0
AlreadyResident db 'DEMOVT: already resident (DEMOVT /U unloads it)', 0
NotResident     db 'DEMOVT: not resident, nothing to unload', 0
OtherBuild      db 'DEMOVT: the resident player is another build of DEMOVT; unload it with that one', 0
CannotUnload    db 'DEMOVT: cannot unload: INT ', 0
HookedSince     db 'h has been hooked by another program since DEMOVT was loaded', 0
Unloaded        db 'DEMOVT unloaded', 0
Loaded1         db 'DEMOVT: MUSIC.MOD (', 0
Loaded2         db ' orders) and MUSIC.CUE (', 0
Loaded3         db ' entries) loaded, resident in ', 0
Loaded4         db ' bytes, silent, ticks from the timer; DEMOVT /U unloads it', 0
Loaded4Sound    db ' bytes and the music in its own block, played through the Sound Blaster; DEMOVT /U unloads it', 0
NoMemory        db 'DEMOVT: not enough memory', 0

; Transient buffers and the tables being built, in the program's segment above its image.
HeaderBuffer    equ 4000h       ; 1084 bytes
PatternBuffer   equ 4500h       ; 1024
OutBuffer       equ 4900h
OutBufferBytes  equ 256
CueCounts       equ 4A00h       ; 128 words
WorkArea        equ 5000h       ; the resident tables, built here and moved down at the end
WorkLimit       equ 0F800h      ; the stack lies above (SS = PSP: FEFEh here)
TableShift      equ WorkArea - resident_tables
ProgramParagraphs equ 1000h + 10h  ; the PSP and one whole segment

option_unload   db 0

Install:
        ; DOS starts the program at PSP:100h; from here on the segment is the state block's.
        mov     ax, cs
        add     ax, 10h
        push    ax
        push    word .relocated
        retf
.relocated:
        mov     ds, ax          ; the stack stays where DOS put it, at the top of the PSP's segment
        mov     es, ax
        sub     ax, 10h
        mov     [psp_segment], ax
        call    ReadCommandLine
        call    FindResident    ; ES: its segment; CF when none answers
        jnc     .resident
        cmp     byte [option_unload], 0
        je      LoadAndStay
        mov     si, NotResident
        jmp     .fail
.resident:
        cmp     byte [option_unload], 0
        jne     Unload
        mov     si, AlreadyResident
.fail:  call    PutString
        jmp     FailLine

; "/U" (either case) unloads; no argument loads, "/R:HZ" or "/RHZ" with the mixing rate; anything
; else is refused with the usage.
ReadCommandLine:
        push    ds
        mov     ds, [cs:psp_segment]
        mov     si, 81h
        movzx   cx, byte [80h]
.skip:  test    cx, cx
        jz      .end
        lodsb
        dec     cx
        cmp     al, ' '
        je      .skip
        cmp     al, 9
        je      .skip
        cmp     al, '/'
        jne     .usage
        test    cx, cx
        jz      .usage
        lodsb
        dec     cx
        and     al, 0DFh
        cmp     al, 'U'
        je      .unload
        cmp     al, 'R'
        jne     .usage
        test    cx, cx
        jz      .usage
        cmp     byte [si], ':'
        jne     .rate
        inc     si
        dec     cx
.rate:  xor     edx, edx
        xor     bx, bx          ; digits
.digit: test    cx, cx
        jz      .number
        movzx   eax, byte [si]
        sub     al, '0'
        jb      .number
        cmp     al, 9
        ja      .number
        inc     si
        dec     cx
        inc     bx
        imul    edx, edx, 10
        add     edx, eax
        cmp     edx, 100000
        jb      .digit
.bad_rate:
        pop     ds
        mov     si, BadRate
        call    PutString
        jmp     FailLine
.number:
        test    bx, bx
        jz      .usage
        cmp     edx, MinMixRate
        jb      .bad_rate
        cmp     edx, MaxMixRate
        ja      .bad_rate
        mov     [cs:requested_rate], dx
        jmp     .option_end
.unload:
        mov     byte [cs:option_unload], 1
.option_end:
        test    cx, cx
        jz      .end
        lodsb
        dec     cx
        cmp     al, ' '
        je      .skip
        cmp     al, 13
        je      .end
.usage: pop     ds
        mov     si, Usage
        call    PutString
        jmp     FailLine
.end:   pop     ds
        ret

; The installation check, as the show makes it. ES: the state block's segment; CF: none.
FindResident:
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
        mov     es, [es:di-2]
        clc
        ret
.none:  stc
        ret

Unload:
        ; Only a copy of this same build is called into.
        mov     si, signature
        mov     di, si
        mov     cx, SignatureLength
        repe    cmpsb
        mov     si, OtherBuild
        jne     Install.fail
        mov     [.entry+2], es
        call    far [.entry]
        test    ax, ax
        jnz     .hooked
        mov     si, Unloaded
        call    PutString
        call    EndLine
        mov     ax, 4C00h
        int     21h
.hooked:
        mov     si, CannotUnload
        call    PutString
        call    PutHex
        mov     si, HookedSince
        call    PutString
        jmp     FailLine
.entry: dw      UnloadResident, 0

LoadAndStay:
        mov     ah, 4Ah         ; keep one segment, so that DOS can give the cue sheet a block
        mov     es, [psp_segment]
        mov     bx, ProgramParagraphs
        int     21h
        push    ds
        pop     es
        mov     si, NoMemory
        jc      Install.fail
        call    LoadModule
        call    LoadCueSheet
        call    FindSoundBlaster
        cmp     byte [card_found], 0
        je      .silent
        call    LoadMusicData
.silent:

        ; The state block: zero bytes (the entry jump is gone), its pointers, this segment.
        xor     di, di
        mov     cx, 128
        xor     ax, ax
        cld
        rep     stosw
        mov     [command_pointer+2], ds
        mov     [state_pointer+2], ds
        mov     dword [player_ticks], 0

        mov     al, 08h
        mov     di, previous_int08
        mov     dx, TimerHandler
        call    Hook
        mov     al, 21h
        mov     di, previous_int21
        mov     dx, DosHandler
        call    Hook
        mov     al, 2Fh
        mov     di, previous_int2f
        mov     dx, multiplex_stub
        call    Hook
        cmp     byte [card_found], 0
        je      .hooked
        call    StartSound
.hooked:

        ; The environment is not needed resident.
        push    es
        mov     es, [psp_segment]
        xor     ax, ax
        xchg    ax, [es:2Ch]
        mov     es, ax
        test    ax, ax
        jz      .no_environment
        mov     ah, 49h
        int     21h
.no_environment:
        pop     es

        mov     cx, [work_end]
        sub     cx, WorkArea    ; the tables' bytes
        mov     si, Loaded1
        call    PutString
        movzx   eax, byte [song_length]
        call    PutDecimal
        mov     si, Loaded2
        call    PutString
        movzx   eax, word [entry_count]
        call    PutDecimal
        mov     si, Loaded3
        call    PutString
        movzx   eax, cx
        add     eax, resident_tables + 100h
        call    PutDecimal
        mov     si, Loaded4
        cmp     byte [sound_on], 0
        je      .how
        mov     si, Loaded4Sound
.how:   call    PutString
        call    EndLine
        ; A resident program keeps its handles: the standard ones go back, or a file the
        ; console was sent to would stay open behind the next program's.
        xor     bx, bx
.close: mov     ah, 3Eh
        int     21h
        inc     bx
        cmp     bx, 5
        jb      .close

        mov     dx, resident_tables + 100h + 15
        add     dx, cx
        shr     dx, 4
        mov     si, WorkArea
        mov     di, resident_tables
        jmp     GoResident

; Vector AL: the one there now into DS:DI, CS:DX in its place.
Hook:
        push    es
        push    ax
        mov     ah, 35h
        int     21h
        mov     [di], bx
        mov     [di+2], es
        pop     ax
        mov     ah, 25h
        int     21h             ; DS:DX
        pop     es
        ret
