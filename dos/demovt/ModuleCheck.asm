; Loads MUSIC.MOD: checks it is a ProTracker M.K. module that is all there, and keeps what the
; resident part follows: the order list, the restart position, and for each pattern the cells
; whose effects steer playback (Fxx speed and tempo, Bxx jump, Dxx break, E6x loop, EEx delay).
; The patterns and sample data are read again (MusicData.asm) when there is a card to play them.

ModuleName      db 'MUSIC.MOD', 0
ModuleWhat      db 'module', 0
TheFileIsEmpty  db ': the file is empty', 0
NotAModule      db ': not a module format that DEMOVT can play (a 4-channel ProTracker M.K. module)', 0
Damaged         db ': the module is damaged or incomplete', 0
TooManyEffects  db ': too many speed, tempo, jump, break and loop effects for DEMOVT', 0

HeaderBytes     equ 1084
MaxModuleBytes  equ 64 << 20
MaxPatterns     equ 64

pattern_count   dw 0
work_end        dw 0            ; the next free byte of the tables being built

; Ends the program with "DEMOVT: MUSIC.MOD" and the text at SI.
FailModule:
        push    si
        call    StartFileLine
        pop     si
        call    PutString
        jmp     FailLine

LoadModule:
        mov     word [file_name], ModuleName
        mov     word [file_what], ModuleWhat
        call    OpenMusicFile
        mov     eax, MaxModuleBytes
        call    RefuseLargerThan
        mov     si, TheFileIsEmpty
        cmp     dword [file_size], 0
        je      FailModule
        mov     cx, HeaderBytes
        mov     dx, HeaderBuffer
        call    ReadMusicFile
        mov     si, NotAModule
        cmp     ax, HeaderBytes
        jne     FailModule
        cmp     dword [HeaderBuffer+1080], 'M.K.'
        jne     FailModule
        call    KeepSampleHeaders

        mov     al, [HeaderBuffer+950]
        cmp     al, 128
        jbe     .length
        mov     al, 128
.length:
        mov     [song_length], al
        mov     ah, [HeaderBuffer+951]
        cmp     ah, al
        jb      .restart
        xor     ah, ah          ; a restart position past the list: the first order
.restart:
        mov     [restart_order], ah
        ; The order list; the patterns are counted over all 128 entries, as ProTracker does.
        mov     si, HeaderBuffer+952
        mov     di, order_list
        mov     cx, 128
        xor     bx, bx
.order: lodsb
        stosb
        cmp     al, bl
        jb      .counted
        mov     bl, al
.counted:
        loop    .order
        inc     bx
        mov     [pattern_count], bx
        mov     si, Damaged
        cmp     bx, MaxPatterns
        ja      FailModule
        movzx   eax, bx
        shl     eax, 10
        add     eax, HeaderBytes
        cmp     [file_size], eax
        jb      FailModule

        ; The flow tables: an index of (patterns + 1) words, then 4-byte entries.
        mov     di, WorkArea
        mov     [flow_index], word WorkArea - TableShift
        lea     ax, [bx+1]
        shl     ax, 1
        add     ax, di
        mov     [work_end], ax
        xor     bp, bp          ; pattern
.pattern:
        mov     ax, [work_end]  ; index[p]: where p's entries start; index[patterns]: the end
        sub     ax, TableShift
        mov     bx, bp
        shl     bx, 1
        mov     [WorkArea+bx], ax
        cmp     bp, [pattern_count]
        je      .patterns_done
        mov     cx, 1024
        mov     dx, PatternBuffer
        call    ReadMusicFile
        mov     si, Damaged
        cmp     ax, 1024
        jne     FailModule
        call    KeepFlowEffects
        inc     bp
        jmp     .pattern
.patterns_done:
        jmp     CloseMusicFile

; The steering cells of the pattern in PatternBuffer, appended at [work_end].
KeepFlowEffects:
        mov     si, PatternBuffer
        mov     di, [work_end]
        xor     dx, dx          ; DL row, DH channel
.cell:  mov     al, [si+2]
        and     al, 0Fh
        mov     ah, [si+3]
        cmp     al, 0Fh
        je      .keep
        cmp     al, 0Bh
        je      .keep
        cmp     al, 0Dh
        je      .keep
        cmp     al, 0Eh
        jne     .next
        mov     al, ah          ; E6x, EEx: the sub-effect joins the effect, x is the parameter
        shr     al, 4
        cmp     al, 6
        je      .extended
        cmp     al, 0Eh
        jne     .next
.extended:
        or      al, 0E0h
        and     ah, 0Fh
.keep:  cmp     di, WorkLimit
        jb      .room
        mov     si, TooManyEffects
        jmp     FailModule
.room:  mov     [di], dx
        mov     [di+2], ax
        add     di, 4
.next:  add     si, 4
        inc     dh
        cmp     dh, 4
        jb      .cell
        xor     dh, dh
        inc     dl
        cmp     dl, 64
        jb      .cell
        mov     [work_end], di
        ret
