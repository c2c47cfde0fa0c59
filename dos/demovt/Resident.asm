; The resident part: the INT 2Fh answer, the command entry, the timer that counts module ticks,
; the sequencer that follows the module's order list and the cue sheet, and the unloader.
;
; Time. The PIT's channel 0 interrupts once a module tick (or, below 46 BPM, a whole number of
; times a tick, as its 16-bit count cannot hold a longer one), a tick lasting what the model's
; renderer gives it: floor(48000 x 2.5 / BPM) samples at 48 kHz. The BIOS clock handler is
; chained whenever the PIT counts since it last ran reach 65536, so the time of day keeps its
; 18.2 Hz.
;
; Sound. With a Sound Blaster the mixer (Mixer.asm) keeps the time instead: it calls
; SequenceTick for each tick it mixes, and TickHeard once the card plays the tick's first sample.
; The timer then interrupts several times a block of the card's buffer, each time to mix a piece
; of it, and keeps the BIOS clock the same way. At each of the BIOS clock's ticks it watches the
; card: when the card has played nothing for CardQuietTicks of them while the music plays, its
; interrupts have stopped, and the timer keeps the time from then on at the music's rate, silent.

PitHz           equ 1193182
OnePitPeriod    equ 0           ; a count of 0 is 65536, the BIOS rate

; --- resident variables ---
previous_int08  dd 0
previous_int21  dd 0
previous_int2f  dd 0
psp_segment     dw 0

song_length     db 0            ; orders in the list, 0..128
restart_order   db 0
order_list      times 128 db 0
flow_index      dw 0            ; offset of the (patterns + 1) word index into the flow entries
cue_index       dw 0            ; offset of the 129 word index into the cue entries, by order

; The sequencer.
current_order   db 0
current_row     db 0
tick_in_row     dw 0
row_ticks       dw 6            ; speed x (1 + pattern delay)
speed           db 6
bpm             db 125
next_order      db 0
next_row        db 0
jump_pending    db 0            ; 1: a break or jump decides the next row
loop_pending    db 0            ; 1: a pattern loop goes back to next_row
loop_row        times 4 db 0
loop_count      times 4 db 0

; The timer.
pit_count       dw OnePitPeriod ; the count programmed now
pit_since_bios  dw 0            ; PIT counts since the BIOS handler last ran, modulo 65536
interrupts_per_tick dw 1
interrupts_left dw 1
programmed_bpm  db 0
stale_interrupt db 0            ; 1: the next interrupt was asked for before the music started
card_hooked     db 0            ; 1: the card's interrupt is hooked and the music has its block
heard_at_timer  dd 0            ; the card's heard_samples at the BIOS clock's last tick
quiet_ticks     db 0            ; BIOS ticks since then that the card played nothing
CardQuietTicks  equ 2           ; 110 to 165 ms: the card's blocks come every 1.5 ms

; --- INT 2Fh: the installation check, everything else down the chain ---
MultiplexHandler:
        cmp     ax, 5654h
        jne     .chain
        cmp     bx, 5472h
        jne     .chain
        cmp     cx, 6163h
        jne     .chain
        xor     ax, ax
        mov     bx, 3F17h
        mov     cx, 1343h
        push    cs
        pop     es
        mov     di, answer
        iret
.chain: jmp     far [cs:previous_int2f]

; --- the command entry: a far call with the command word on the stack, RETF 2 ---
CommandEntry:
        push    bp
        mov     bp, sp
        push    ds
        pushf
        push    cs
        pop     ds
        cli
        mov     ax, [bp+6]
        cmp     ax, 0
        je      .start
        cmp     ax, 1
        je      .stop
        cmp     ax, 3
        jne     .done           ; 2 (take the options now) has nothing to take without sound
        cmp     byte [playing], 0
        jne     .done
.start: call    StartMusic
        jmp     .done
.stop:  call    StopMusic
.done:  popf
        pop     ds
        pop     bp
        retf    2

; From the first order, the markers from 0; the first tick is counted at once. DS = CS, CLI.
StartMusic:
        push    es
        push    di
        push    cx
        push    ds
        pop     es
        xor     di, di
        xor     ax, ax
        mov     cx, 128
        cld
        rep     stosw           ; state bytes 0..255
        mov     [current_order], al
        mov     [current_row], al
        mov     [tick_in_row], ax
        mov     [jump_pending], al
        mov     [loop_pending], al
        mov     di, loop_row
        mov     cx, 4
        rep     stosw           ; loop_row and loop_count
        mov     byte [speed], 6
        mov     byte [bpm], 125
        mov     byte [programmed_bpm], 0
        mov     byte [playing], 1
        cmp     byte [sound_on], 0
        je      .timer
        call    ResetMixer      ; the first tick is mixed next, and heard when the card plays it
        jmp     .started
.timer: call    PlayTick
        call    ProgramTimer    ; the next tick one tick from now
        ; A timer interrupt already waiting in the PIC belongs to the count before: the BIOS's.
        mov     al, 0Ah
        out     20h, al
        in      al, 20h
        and     al, 1
        mov     [stale_interrupt], al
.started:
        pop     cx
        pop     di
        pop     es
        ret

StopMusic:
        mov     byte [playing], 0
        mov     al, [queue_tail]        ; ticks mixed and not yet heard are not counted
        mov     [queue_head], al
        cmp     byte [sound_on], 0
        jne     .done           ; the timer goes on mixing the card's silence
        mov     word [interrupts_per_tick], 1
        mov     ax, OnePitPeriod
        jmp     SetPitCount
.done:  ret

; Programs the PIT for the current tempo, unless it already runs at it.
ProgramTimer:
        mov     al, [bpm]
        cmp     al, [programmed_bpm]
        je      .same
        mov     [programmed_bpm], al
        push    edx
        push    ecx
        movzx   ecx, al
        mov     eax, 120000     ; samples of a tick at 48 kHz: 48000 x 2.5 / BPM, rounded down
        xor     edx, edx
        div     ecx
        mov     ecx, PitHz
        mul     ecx             ; x PitHz / 48000, rounded: the tick in PIT counts
        add     eax, 24000
        adc     edx, 0
        mov     ecx, 48000
        div     ecx
        ; Interrupts a tick: enough that each count fits in 16 bits.
        mov     ecx, eax
        shr     ecx, 16
        inc     ecx
        mov     [interrupts_per_tick], cx
        mov     [interrupts_left], cx
        xor     edx, edx
        div     ecx
        pop     ecx
        pop     edx
        call    SetPitCount
.same:  ret

; AX: the count for channel 0, mode 2 (rate generator); it starts over at once.
SetPitCount:
        mov     [pit_count], ax
        push    ax
        mov     al, 34h
        out     43h, al
        pop     ax
        out     40h, al
        mov     al, ah
        out     40h, al
        mov     ax, [pit_count]
        ret

; --- INT 08h: the PIT ---
TimerHandler:
        push    ds
        push    eax             ; all of it: the program may use 32-bit registers
        push    cs
        pop     ds
        cmp     byte [sound_on], 0
        jne     .sound
        cmp     byte [playing], 0
        je      .bios_only
        cmp     byte [stale_interrupt], 0
        jne     .stale
        mov     ax, [pit_count]
        add     [pit_since_bios], ax
        pushf                   ; carry: the BIOS handler's turn
        dec     word [interrupts_left]
        jnz     .no_tick
        mov     ax, [interrupts_per_tick]
        mov     [interrupts_left], ax
        call    PlayTick
        call    ProgramTimer
        jmp     .no_tick
.sound: mov     ax, [pit_count] ; the sound keeps the time; the timer mixes it
        add     [pit_since_bios], ax
        pushf
        jnc     .mix
        cmp     byte [playing], 0
        je      .mix
        mov     eax, [heard_samples]    ; the BIOS clock's turn: has the card played since?
        cmp     eax, [heard_at_timer]
        mov     [heard_at_timer], eax
        mov     al, 0
        jne     .quiet
        mov     al, [quiet_ticks]
        inc     al
        cmp     al, CardQuietTicks
        jb      .quiet
        mov     byte [quiet_ticks], 0
        call    TimerTakesOver  ; the music's own rate from now on, no more pieces
        jmp     .no_tick
.quiet: mov     [quiet_ticks], al
.mix:   cmp     word [pending_samples], 0
        je      .no_tick        ; all mixed
        pushad
        push    es
        push    fs
        cld
        call    MixPiece
        pop     fs
        pop     es
        popad
.no_tick:
        popf
        jc      .bios
        mov     al, 20h         ; end of interrupt, as the BIOS handler would have sent
        out     20h, al
        pop     eax
        pop     ds
        iret
.stale: mov     byte [stale_interrupt], 0
.bios_only:
        mov     word [pit_since_bios], 0
.bios:  pop     eax
        pop     ds
        jmp     far [cs:previous_int08]

; The card has stopped interrupting: silent from here on, ticks from the timer. Its IRQ is
; masked and its buffer silenced, so that it neither mixes nor repeats a piece; the ticks it was
; given and never played are heard first, one a timer tick. DS = CS, interrupts off.
TimerTakesOver:
        push    dx
        push    cx
        push    di
        push    es
        mov     byte [sound_on], 0
        call    IrqMaskBit
        in      al, dx
        or      al, ah
        out     dx, al
        mov     es, [dma_segment]
        xor     di, di
        mov     cx, DmaBytes
        mov     al, 80h
        cmp     byte [output_format], FORMAT_STEREO16
        jne     .silence
        xor     al, al
.silence:
        cld
        rep     stosb
        mov     byte [programmed_bpm], 0
        call    ProgramTimer
        pop     es
        pop     di
        pop     cx
        pop     dx
        ret

; --- one module tick. DS = CS, interrupts off. ---
; Two steps, as in the model's player: the sequencer plays the tick, and the tick is counted as
; heard, its row's cue entries applied on its first tick. Silent, the tick is heard as it is
; played; the mixer plays ticks ahead and keeps their records until the card reaches them (and
; when the card has stopped, they are heard here first).
PlayTick:
        pusha
        push    es
        mov     al, [queue_head]
        cmp     al, [queue_tail]
        je      .sequence
        movzx   si, al
        shl     si, 3
        add     si, tick_queue
        inc     al
        and     al, QueueRecords - 1
        mov     [queue_head], al
        call    TickHeard
        jmp     .heard
.sequence:
        mov     di, played_tick
        call    SequenceTick
        mov     si, played_tick
        call    TickHeard
.heard: pop     es
        popa
        ret

; A tick as played: order (FFh: none), row, tick within the row, speed, BPM; the layout of the
; position at 220h.
played_tick     times 5 db 0
TickRecordBytes equ 5

; The next tick of the module into the record at DI.
SequenceTick:
        cmp     byte [song_length], 0
        jne     .rows
        ; An empty order list plays no rows: ticks of 125 BPM, as the model's renderer gives.
        mov     dword [di], 0FFh
        mov     byte [di+4], 125
        ret
.rows:  cmp     word [tick_in_row], 0
        jne     .record
        push    di
        call    StartRow
        pop     di
.record:
        mov     al, [current_order]
        mov     [di], al
        mov     al, [current_row]
        mov     [di+1], al
        mov     al, [tick_in_row]
        mov     [di+2], al
        mov     al, [speed]
        mov     [di+3], al
        mov     al, [bpm]
        mov     [di+4], al
        inc     word [tick_in_row]
        mov     ax, [tick_in_row]
        cmp     ax, [row_ticks]
        jb      .done
        mov     word [tick_in_row], 0
        call    NextRow
.done:  ret

; The tick of the record at SI is heard: the position for the tests, the cue entries of its row
; on its first tick, then PlayerTicks.
TickHeard:
        push    cs
        pop     es
        mov     di, position_order
        mov     cx, TickRecordBytes
        cld
        rep     movsb
        cmp     byte [position_order], 0FFh
        je      .count
        cmp     byte [position_tick], 0
        jne     .count
        ; The cue entries of this order, those of this row, in file order.
        movzx   bx, byte [position_order]
        shl     bx, 1
        add     bx, [cue_index]
        mov     si, [bx]
        mov     di, [bx+2]
        mov     dl, [position_row]
.cue:   cmp     si, di
        jae     .count
        mov     al, [si]        ; row, and bit 7: add
        and     al, 7Fh
        cmp     al, dl
        jne     .next_cue
        movzx   bx, byte [si+1]
        mov     al, [si+2]
        test    byte [si], 80h
        jz      .set
        add     al, [bx]
.set:   mov     [bx], al
.next_cue:
        add     si, 4
        jmp     .cue
.count: add     dword [player_ticks], 1
        ret

; The row's first tick: its speed, tempo, break, jump, loop and delay effects in channel order.
StartRow:
        mov     byte [jump_pending], 0
        mov     byte [loop_pending], 0
        xor     dx, dx          ; DL: pattern delay of the row
        movzx   bx, byte [current_order]
        movzx   bx, byte [order_list+bx]
        shl     bx, 1
        add     bx, [flow_index]
        mov     si, [bx]        ; the pattern's flow entries: row, channel, effect, parameter
        mov     di, [bx+2]
.entry: cmp     si, di
        jae     .effects_done
        mov     al, [si]
        cmp     al, [current_row]
        jne     .next_entry
        movzx   bx, byte [si+1] ; channel
        mov     cl, [si+3]      ; parameter
        mov     al, [si+2]
        cmp     al, 0Fh
        je      .speed
        cmp     al, 0Bh
        je      .jump
        cmp     al, 0Dh
        je      .break
        cmp     al, 0E6h
        je      .loop
        ; 0EEh: pattern delay; the first one of a row counts
        test    dl, dl
        jnz     .next_entry
        mov     dl, cl
        jmp     .next_entry
.speed: test    cl, cl
        jz      .next_entry     ; F00 changes nothing
        cmp     cl, 20h
        jae     .tempo
        mov     [speed], cl
        jmp     .next_entry
.tempo: mov     [bpm], cl
        jmp     .next_entry
.jump:  mov     [next_order], cl
        mov     byte [next_row], 0
        mov     byte [jump_pending], 1
        jmp     .next_entry
.break: mov     al, cl          ; the row in BCD; past the pattern: row 0
        shr     al, 4
        mov     ah, 10
        mul     ah
        and     cl, 0Fh
        add     al, cl
        cmp     al, 64
        jb      .break_row
        xor     al, al
.break_row:
        mov     [next_row], al
        cmp     byte [jump_pending], 0
        jne     .next_entry     ; a jump on this row already chose the order
        mov     al, [current_order]
        inc     al
        mov     [next_order], al
        mov     byte [jump_pending], 1
        jmp     .next_entry
.loop:  test    cl, cl
        jnz     .loop_back
        mov     al, [current_row]
        mov     [loop_row+bx], al
        jmp     .next_entry
.loop_back:
        cmp     byte [loop_count+bx], 0
        jne     .loop_again
        mov     [loop_count+bx], cl
        jmp     .loop_go
.loop_again:
        dec     byte [loop_count+bx]
        jz      .next_entry
.loop_go:
        mov     al, [loop_row+bx]
        mov     [loop_target], al
        mov     byte [loop_pending], 1
.next_entry:
        add     si, 4
        jmp     .entry
.effects_done:
        movzx   ax, byte [speed]
        inc     dl
        mul     dl
        mov     [row_ticks], ax
        ret

loop_target     db 0

; After the row's last tick: where the next row is.
NextRow:
        cmp     byte [jump_pending], 0
        je      .no_jump
        mov     al, [next_order]
        mov     ah, [next_row]
        jmp     .order
.no_jump:
        mov     al, [current_order]
        mov     ah, [loop_target]
        cmp     byte [loop_pending], 0
        jne     .same_order
        mov     ah, [current_row]
        inc     ah
        cmp     ah, 64
        jb      .same_order
        xor     ah, ah
        inc     al
.order: cmp     al, [current_order]
        je      .same_order
        ; A new order: the end of the list goes on at the restart position.
        cmp     al, [song_length]
        jb      .same_order
        mov     al, [restart_order]
.same_order:
        mov     [current_order], al
        mov     [current_row], ah
        ret

; --- INT 21h: the show's exit unloads the player when the show asked for it (207h) ---
DosHandler:
        cmp     ah, 4Ch
        jne     .chain
        cmp     byte [cs:unload_request], 1
        jne     .chain
        push    eax
        push    cs
        call    UnloadResident  ; when another program has hooked a vector since, it stays
        pop     eax
.chain: jmp     far [cs:previous_int21]

; Far: stops the music, gives back the three vectors and frees the player's memory, unless
; another program has hooked one of them since. AX = 0 done, else the vector found hooked.
; Uses no DOS function, so that it can run inside INT 21h.
UnloadResident:
        push    ds
        push    es
        push    bx
        pushf
        cli
        push    cs
        pop     ds
        xor     ax, ax
        mov     es, ax
        mov     ax, 08h
        mov     bx, TimerHandler
        call    .ours
        jne     .hooked
        mov     ax, 21h
        mov     bx, DosHandler
        call    .ours
        jne     .hooked
        mov     ax, 2Fh
        mov     bx, multiplex_stub
        call    .ours
        jne     .hooked
        cmp     byte [card_hooked], 0
        je      .vectors_ours
        movzx   ax, byte [irq_vector]
        mov     bx, SoundInterrupt
        call    .ours
        jne     .hooked
        call    StopSound
        mov     byte [card_hooked], 0
.vectors_ours:
        call    StopMusic
        mov     eax, [previous_int08]
        mov     [es:08h*4], eax
        mov     eax, [previous_int21]
        mov     [es:21h*4], eax
        mov     eax, [previous_int2f]
        mov     [es:2Fh*4], eax
        mov     byte [unload_request], 0
        mov     byte [signature], 0     ; no longer a player, should the memory be read again
        mov     ax, [psp_segment]
        dec     ax
        mov     es, ax
        mov     word [es:1], 0  ; the memory block's owner: none, so free
        xor     ax, ax
.hooked:
        popf
        pop     bx
        pop     es
        pop     ds
        retf
; ZF: vector AX is CS:BX.
.ours:  push    si
        mov     si, ax
        shl     si, 2
        cmp     [es:si], bx
        jne     .ours_done
        push    ax
        mov     ax, cs
        cmp     [es:si+2], ax
        pop     ax
.ours_done:
        pop     si
        ret

; The card's IRQ: its vector into AL and irq_vector.
IrqVector:
        mov     al, [blaster_irq]
        add     al, 8
        cmp     al, 10h
        jb      .vector
        add     al, 70h - 10h
.vector:
        mov     [irq_vector], al
        ret

; The card's IRQ in the PICs: DX the mask register (21h or A1h), AH its bit. Keeps AL.
IrqMaskBit:
        push    cx
        mov     cl, [blaster_irq]
        mov     dx, 21h
        cmp     cl, 8
        jb      .pic
        mov     dx, 0A1h
        sub     cl, 8
.pic:   mov     ah, 1
        shl     ah, cl
        pop     cx
        ret

%include "Mixer.asm"

; The installer's last step: its tables moved down to their place after the resident code
; (over the installer itself), then DOS keeps DX paragraphs. DS = ES = CS.
GoResident:
        cld
        rep     movsb
        mov     ax, 3100h
        int     21h

resident_tables:
