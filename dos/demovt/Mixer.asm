; The mixer: with a Sound Blaster, the music is heard and the sound keeps the time. The card
; plays a DMA buffer of BufferBlocks blocks over and over (auto-initialised DMA) and interrupts at
; the end of each block; its interrupt counts as heard the ticks whose samples the DMA has now
; reached and gives the block just played to the timer to mix again, piece by piece.
;
; Why in pieces: the show waits for the retrace by polling the VGA's status port for the vertical
; retrace bit, which is set for the 2 lines of the sync pulse, 64 us. An interrupt that lasts
; longer than that and covers the whole pulse hides the retrace from the show, which shows its
; frame twice. A whole block at once takes too long at the speed of a 486, so the timer
; interrupts many times a block and each of its interrupts does one piece of the work: a tick's
; start, one channel's notes and effects for it, one channel's next samples (at most
; piece_limit), or their conversion into the card's format. piece_limit is 16 at 22050 Hz and
; fewer at lower rates, so that a lower rate both costs less and holds the retrace at a slower
; processor. The timer interrupts more often than a block's pieces need (its samples' pieces,
; those of one more cut at a tick's end, and a tick's, which comes at most once in six blocks at
; 255 BPM); the card plays a block again only after the other BufferBlocks - 1, so the timer
; catches up long before. Should it fall behind, the card's interrupt mixes the block it plays
; next.
;
; A tick is as long as the model's, floor(48000 x 2.5 / BPM) samples at 48 kHz, in whole samples
; at this rate with the rest carried to the next tick, so ticks never drift from the sound or
; from the model. For each
; tick it mixes, the mixer calls SequenceTick and queues the tick's record with the sample where
; the tick starts; TickHeard takes it off the queue once the card plays that block.
;
; Channels: a 16.16 step from the Amiga period (PAL clock 3546895 Hz), finetune as eighths of
; a semitone, volume 0..64; 0 and 3 are summed into the left side, 1 and 2 into the right (the
; Amiga's panning, kept whole as the model's libxmp keeps it), each in 16 bits, then scaled by
; the master volume (206h) into the card's format: 16-bit stereo (SB16), 8-bit stereo (SB Pro)
; or 8-bit mono (earlier cards: the sum of the four). With 204h 0 both sides get the sum.

BlockSamples    equ 32              ; 1.45 ms at 22050 Hz: a tick is heard at most this late.
                                    ; Not shorter: DOSBox interrupts at most once a millisecond
BufferBlocks    equ 4
MaxPieceSamples equ 16              ; piece_limit at 22050 Hz
BufferFrames    equ BufferBlocks * BlockSamples    ; a frame: one sample of each side
DmaBytes        equ 4 * BufferFrames    ; room for the largest format, 16-bit stereo
AmigaClock      equ 3546895
PeriodScale     equ 16          ; periods are kept in sixteenths: a note's is libxmp's exact one
MinPeriod       equ 113 * PeriodScale
MaxPeriod       equ 856 * PeriodScale
QueueRecords    equ 16              ; the buffer holds at most one tick; room for more
QueueRecordBytes equ 8              ; the tick's record, then the sample where it starts (24 bits)

; The card, as BLASTER gave it.
blaster_port    dw 0
blaster_irq     db 0FFh
blaster_dma     db 0FFh
blaster_high_dma db 0FFh
dsp_version     dw 0            ; major in the high byte

; How the card plays, chosen from its DSP: FORMAT_x is also log2 of a frame's bytes.
FORMAT_MONO8    equ 0           ; SB 1.x and 2.0, unsigned
FORMAT_STEREO8  equ 1           ; SB Pro (the mixer's stereo bit), or an SB16 without a high DMA
FORMAT_STEREO16 equ 2           ; SB16: signed, left first, on the high DMA
output_format   db FORMAT_MONO8
block_bytes     dw BlockSamples ; of the DMA buffer
buffer_bytes    dw BufferFrames
ack_port        dw 0            ; read to acknowledge the card's interrupt: 2xEh, 2xFh for 16-bit
single_cycle    db 0            ; DSP 1.x: no auto-initialised output, each block started anew
high_speed      db 0            ; SB Pro stereo: only a DSP reset ends it
mixer_stereo    db 0FFh         ; SB Pro: the mixer's register 0Eh before (FFh: untouched)
stereo_now      db 1            ; 204h as the model takes it: 0 mono, else stereo

sound_on        db 0            ; 1: the card plays, the mixer keeps the time
mix_rate        dw 22050        ; frames a second; before DSP 4 a time constant's (ChooseFormat)
rate_constant   dd 0            ; AmigaClock x 65536 x PeriodScale / mix_rate: the 16.16 step is this / period
music_segment   dw 0            ; the block of DMA buffer, patterns and samples
dma_segment     dw 0            ; the DMA buffer: DmaBytes, inside one 64 KiB page
pattern_segment dw 0
previous_irq    dd 0
irq_vector      db 0
irq_was_masked  db 0
mix_at          dw 0            ; where in the DMA buffer the next piece goes
pending_samples dw 0            ; played and not yet written again, from mix_at on
timer_count     dw 0            ; the PIT's count between the mixer's interrupts
piece_limit     dw MaxPieceSamples  ; the samples one piece mixes at the most
mixed_samples   dd 0            ; the sample the mixer writes next, counted from the start
heard_samples   dd 0            ; the first sample of the block the card plays now
tick_left       dw 0            ; samples of the current tick still to mix
tick_carry      dd 0            ; of 48000ths of a sample
queue_head      db 0
queue_tail      db 0
tick_queue      times QueueRecords * QueueRecordBytes db 0

; The samples: segment, length, loop start, loop length (bytes; no loop: 0), volume, finetune.
S_SEG           equ 0
S_LENGTH        equ 2
S_LOOP_START    equ 6
S_LOOP_LENGTH   equ 10
S_VOLUME        equ 14
S_FINETUNE      equ 15
SampleBytes     equ 16
sample_table    times 31 * SampleBytes db 0

; A channel.
C_SEG           equ 0           ; the sample's segment
C_POS           equ 2           ; dword: the byte playing now
C_FRAC          equ 6
C_END           equ 8           ; dword: where it ends or loops
C_LOOP_LENGTH   equ 12          ; dword, 0: it stops at C_END
C_ACTIVE        equ 16
C_VOLUME        equ 17
C_PERIOD        equ 18          ; in sixteenths, as the rest of the periods here
C_SAMPLE        equ 20          ; 1..31, 0 none yet
C_FINETUNE      equ 21
C_EFFECT        equ 22
C_PARAM         equ 23
C_TARGET        equ 24          ; tone portamento's period
C_PORTA         equ 26
C_VIB_POS       equ 27
C_VIB_SPEED     equ 28
C_VIB_DEPTH     equ 29
C_TREM_POS      equ 30
C_TREM_SPEED    equ 31
C_TREM_DEPTH    equ 32
C_OFFSET        equ 33          ; the last 9xx
C_STEP          equ 34          ; dword, 16.16
C_MIX_VOLUME    equ 38          ; word, 0..64 this tick
C_PERIOD_DELTA  equ 40          ; vibrato, this tick
C_VOLUME_DELTA  equ 42          ; tremolo, this tick
C_ARP           equ 44          ; semitones up, this tick
C_NOTE_PERIOD   equ 45          ; word: the note a delay (EDx) holds back
C_NOTE          equ 47          ; the note's place in the period table, 0 (C-1) to 35 (B-3)
C_DELAYED_SAMPLE equ 48         ; the sample a delay (EDx) holds back with its note, 0 none
C_RUN           equ 52          ; dword: samples to mix before C_END at this step; 0: to count
ChannelBytes    equ 56
channels        times 4 * ChannelBytes db 0

mix_buffer      times 2 * MaxPieceSamples dw 0 ; left, right: a word each a frame

; Finetune 0..15 (8..15: -8..-1) as the step's factor, and semitones up as the period's.
finetune_factor dd 65536, 66011, 66489, 66971, 67456, 67945, 68438, 68933
                dd 61858, 62306, 62757, 63212, 63670, 64132, 64596, 65065
semitone_factor dd 65536, 61858, 58386, 55109, 52016, 49097, 46341, 43740
                dd 41285, 38968, 36781, 34716, 32768, 30929, 29193, 27554
; The period table's notes, C-1 to B-3, as modules give them; and as libxmp plays them, in
; sixteenths: 856 x 2^(-note/12), not the table's rounded periods (B-3 113.36, not 113).
period_table    dw 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453
                dw 428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226
                dw 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113
exact_periods   dw 13696, 12927, 12202, 11517, 10871, 10260, 9685, 9141, 8628, 8144, 7687, 7255
                dw 6848, 6464, 6101, 5758, 5435, 5130, 4842, 4570, 4314, 4072, 3843, 3628
                dw 3424, 3232, 3050, 2879, 2718, 2565, 2421, 2285, 2157, 2036, 1922, 1814
TableNotes      equ 36
sine_table      db 0, 24, 49, 74, 97, 120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253
                db 255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97, 74, 49, 24

; AL to the DSP; CF when it takes none.
WriteDsp:
        push    cx
        mov     ah, al
        mov     dx, [blaster_port]
        add     dx, 0Ch
        mov     cx, 0FFFFh
.wait:  in      al, dx
        test    al, 80h
        jz      .ready
        loop    .wait
        pop     cx
        stc
        ret
.ready: mov     al, ah
        out     dx, al
        pop     cx
        clc
        ret

; The DSP reset; it answers AAh when it is back.
ResetCard:
        mov     dx, [blaster_port]
        add     dx, 6
        mov     al, 1
        out     dx, al
        mov     cx, 16          ; a few microseconds
.hold:  in      al, dx
        loop    .hold
        xor     al, al
        out     dx, al
        add     dx, 8
        mov     cx, 0FFFFh
.wait:  in      al, dx
        test    al, 80h
        loopz   .wait
        sub     dx, 4
        in      al, dx          ; the AAh
        ret

; From the start of the music: no channel sounds, no tick queued. DS = CS, CLI.
ResetMixer:
        push    es
        push    di
        push    cx
        push    ds
        pop     es
        mov     di, channels
        mov     cx, 4 * ChannelBytes
        xor     al, al
        cld
        rep     stosb
        mov     [tick_left], cx
        mov     [tick_carry], ecx
        mov     word [record_channel], channels + 4 * ChannelBytes
        mov     al, [queue_tail]
        mov     [queue_head], al
        pop     cx
        pop     di
        pop     es
        ret

; --- the card's interrupt: the ticks now heard counted, the block just played to be mixed again ---
SoundInterrupt:
        pushad
        push    ds
        push    es
        push    fs
        push    cs
        pop     ds
        cld
        mov     dx, [ack_port]
        in      al, dx          ; the card's interrupt acknowledged
        cmp     byte [single_cycle], 0
        je      .playing
        call    PlayBlock       ; at once: the card is silent until then
.playing:
.behind:
        cmp     word [pending_samples], (BufferBlocks - 2) * BlockSamples
        jbe     .ready
        call    MixPiece        ; only if the timer fell behind: the card plays it next
        jmp     .behind
.ready: add     dword [heard_samples], BlockSamples
        call    HearTicks
        add     word [pending_samples], BlockSamples
        mov     al, 20h
        cmp     byte [blaster_irq], 8
        jb      .master
        out     0A0h, al
.master:
        out     20h, al
        pop     fs
        pop     es
        pop     ds
        popad
        iret

; DSP 1.x: one block's output (14h), the DMA channel going on through the buffer.
PlayBlock:
        mov     al, 14h
        call    WriteDsp
        mov     al, (BlockSamples - 1) & 0FFh
        call    WriteDsp
        mov     al, (BlockSamples - 1) >> 8
        jmp     WriteDsp

; TickHeard for every queued tick that starts at or before the sample the card plays now.
HearTicks:
.next:  mov     al, [queue_head]
        cmp     al, [queue_tail]
        je      .done
        movzx   si, al
        shl     si, 3
        add     si, tick_queue
        mov     eax, [si+4]
        shr     eax, 8
        mov     edx, [heard_samples]
        and     edx, 0FFFFFFh
        sub     edx, eax
        test    edx, 800000h    ; the tick starts later (counts are kept modulo 2^24)
        jnz     .done
        call    TickHeard
        mov     al, [queue_head]
        inc     al
        and     al, QueueRecords - 1
        mov     [queue_head], al
        jmp     .next
.done:  ret

; One piece, from the timer's interrupt: the next tick's start, one of its channels' notes and
; effects, or for the next samples of the tick mixing now (at most piece_limit and not past the
; block's end) one channel that sounds, or their conversion into the card's format at [mix_at].
; DS = CS, interrupts off.
piece_channel   dw 0            ; the piece's next channel, channels + 4 x ChannelBytes: its
                                ; conversion; 0: none begun
piece_samples   dw 0
MixPiece:
        mov     bx, [piece_channel]
        test    bx, bx
        jnz     .channel        ; a piece begun: its next channel, or its conversion
        mov     cx, [pending_samples]
        test    cx, cx
        jz      .done
        cmp     byte [playing], 0
        je      .length         ; silence
        mov     ax, [tick_left]
        test    ax, ax
        jz      StartMixedTick  ; a piece of its own
        cmp     word [record_channel], channels + 4 * ChannelBytes
        jb      PlayChannel     ; the same
        cmp     cx, ax
        jbe     .length
        mov     cx, ax
.length:
        cmp     cx, [piece_limit]
        jbe     .piece
        mov     cx, [piece_limit]
.piece: mov     ax, [mixed_samples]
        and     ax, BlockSamples - 1
        sub     ax, BlockSamples
        neg     ax              ; to the block's end
        cmp     cx, ax
        jbe     .sized
        mov     cx, ax
.sized: mov     [piece_samples], cx
        push    ds
        pop     es
        mov     di, mix_buffer
        shl     cx, 1
        xor     ax, ax
        rep     stosw
        mov     bx, channels + 4 * ChannelBytes ; silence: only the conversion
        cmp     byte [playing], 0
        je      .channel
        mov     cx, [piece_samples]
        sub     [tick_left], cx
        mov     bx, channels
.channel:                       ; the first channel from BX on that sounds, or the conversion
        cmp     bx, channels + 4 * ChannelBytes
        jae     .last
        cmp     byte [bx+C_ACTIVE], 0
        jne     .mix
        add     bx, ChannelBytes
        jmp     .channel
.mix:   mov     di, mix_buffer
        cmp     bx, channels + ChannelBytes
        je      .right
        cmp     bx, channels + 2 * ChannelBytes
        jne     .side
.right: add     di, 2           ; channels 1 and 2 on the right
.side:  mov     cx, [piece_samples]
        call    MixChannel
        add     bx, ChannelBytes
        mov     [piece_channel], bx
        ret
.last:  mov     word [piece_channel], 0
        mov     cx, [piece_samples]
        sub     [pending_samples], cx
.convert:
        ; The four channels summed x master volume / 65536 is the 8-bit sample, a side (two
        ; channels) x 2 x master volume / 65536: full channels reach 126 and -128. 16-bit takes
        ; the same / 256: 32385 and -32640. Nothing clips.
        movzx   eax, cx
        add     [mixed_samples], eax
        mov     si, mix_buffer
        mov     es, [dma_segment]
        mov     di, [mix_at]
        movzx   ebx, byte [master_volume]
        cmp     byte [output_format], FORMAT_MONO8
        je      .mono
        cmp     byte [stereo_now], 0
        jne     .sides
        push    si              ; 204h mono: both sides the sum of the four
        push    cx
.sum:   lodsw
        add     ax, [si]
        mov     [si-2], ax
        mov     [si], ax
        add     si, 2
        loop    .sum
        pop     cx
        pop     si
        jmp     .scaled
.sides: shl     bx, 1
.scaled:
        shl     cx, 1           ; a sample each side
        cmp     byte [output_format], FORMAT_STEREO8
        je      .bytes
.words: lodsw
        movsx   eax, ax
        imul    eax, ebx
        sar     eax, 8
        stosw
        loop    .words
        jmp     .written
.bytes: lodsw
        imul    bx
        mov     al, dl
        xor     al, 80h
        stosb
        loop    .bytes
        jmp     .written
.mono:  lodsw
        add     ax, [si]
        add     si, 2
        imul    bx
        mov     al, dl
        xor     al, 80h
        stosb
        loop    .mono
.written:
        cmp     di, [buffer_bytes]
        jb      .at
        xor     di, di
.at:    mov     [mix_at], di
.done:  ret

; A new tick, its first sample the next to mix: the sequencer plays it, its record is queued
; with that sample, its notes and effects set the channels, and its length in samples comes
; from its tempo.
StartMixedTick:
        ; The show's interpolation for the tick, as the model takes it: linear unless 203h is 1
        ; and 205h is 0 (nearest) or 2 (cubic).
        mov     al, 1
        cmp     byte [options_valid], 1
        jne     .interpolation
        mov     al, [interpolation_option]
        cmp     al, 2
        jbe     .interpolation
        mov     al, 1
.interpolation:
        mov     [linear], al
        ; The layout as the model takes it: stereo unless 203h is 1 and 204h is 0.
        mov     al, 1
        cmp     byte [options_valid], 1
        jne     .layout
        mov     al, [channel_layout]
.layout:
        mov     [stereo_now], al
        mov     ebx, [mixed_samples]
        movzx   di, byte [queue_tail]
        shl     di, 3
        add     di, tick_queue
        push    ebx
        push    di
        call    SequenceTick
        pop     si
        pop     eax
        shl     eax, 8
        mov     al, [si+4]      ; the BPM stays; the start sample above it
        mov     [si+4], eax
        mov     al, [queue_tail]
        inc     al
        and     al, QueueRecords - 1
        cmp     al, [queue_head]
        je      .full           ; never, at 16 records; a tick then goes uncounted
        mov     [queue_tail], al
.full:  call    PlayRecord      ; its channels one a piece, before its samples
        ; The model's tick, floor(48000 x 2.5 / BPM) samples at 48 kHz, at this rate; the part
        ; of a sample left over goes to the next tick, so that no time is lost or gained.
        movzx   ecx, byte [si+4]
        mov     eax, 120000
        xor     edx, edx
        div     ecx
        movzx   ecx, word [mix_rate]
        mul     ecx
        add     eax, [tick_carry]
        mov     ecx, 48000
        xor     edx, edx
        div     ecx
        mov     [tick_left], ax
        mov     [tick_carry], edx
        ret

; --- the tick's notes and effects; BX: the channel (its offset), DS = CS ---
row_tick        db 0            ; the tick within the row's speed (pattern delays repeat it)
cell_offset     dw 0

record_channel  dw channels + 4 * ChannelBytes  ; the next channel PlayChannel sets; past: none
tick_record     dw 0            ; the record those channels play

; The record at SI: on the row's first tick its cells start notes and take their effects; on the
; ticks after, the effects go on. Then every channel's step and volume for the tick. Each
; channel is a piece of its own (PlayChannel): a row's first tick is the longest work the
; mixer does, four notes started.
PlayRecord:
        mov     word [record_channel], channels + 4 * ChannelBytes
        cmp     byte [si], 0FFh
        je      .done
        mov     [tick_record], si
        mov     word [record_channel], channels
        mov     al, [si+2]
        xor     ah, ah
        div     byte [si+3]
        mov     [row_tick], ah
        movzx   bx, byte [si]
        movzx   ax, byte [order_list+bx]
        shl     ax, 10
        movzx   dx, byte [si+1]
        shl     dx, 4
        add     ax, dx
        mov     [cell_offset], ax
.done:  ret

; The next channel of the record at [tick_record]: its cell or effects, its step and volume.
PlayChannel:
        mov     si, [tick_record]
        mov     bx, [record_channel]
        mov     es, [pattern_segment]
        xor     ax, ax
        mov     [bx+C_PERIOD_DELTA], ax
        mov     [bx+C_VOLUME_DELTA], ax
        mov     [bx+C_ARP], al
        cmp     byte [si+2], 0
        jne     .later
        call    StartCell
        jmp     .step
.later: cmp     byte [row_tick], 0
        je      .step
        call    TickEffects
.step:  call    SetStep
        add     word [cell_offset], 4
        add     word [record_channel], ChannelBytes
        ret

; The channel's cell at ES:[cell_offset]: sample, note, effect, and the effects of the first tick.
StartCell:
        mov     di, [cell_offset]
        mov     al, [es:di]
        mov     ah, al
        and     al, 0F0h
        mov     dl, [es:di+2]
        shr     dl, 4
        or      al, dl          ; the sample, 1..31
        and     ah, 0Fh
        mov     cl, [es:di+1]
        mov     ch, ah          ; the period
        mov     dl, [es:di+2]
        and     dl, 0Fh         ; the effect
        mov     dh, [es:di+3]   ; its parameter
        cmp     dl, 0Eh
        jne     .effect
        mov     dl, dh          ; Exy: effect E0h + x, parameter y
        shr     dl, 4
        or      dl, 0E0h
        and     dh, 0Fh
.effect:
        mov     [bx+C_EFFECT], dl
        mov     [bx+C_PARAM], dh
        mov     byte [bx+C_DELAYED_SAMPLE], 0
        test    al, al
        jz      .no_sample
        cmp     al, 31
        ja      .no_sample
        cmp     dl, 0EDh
        jne     .take_sample
        test    dh, dh
        jz      .take_sample
        ; A delay holds back the whole cell: until tick y the note before plays on at its
        ; volume (after a cut, silent), as libxmp plays it.
        mov     [bx+C_DELAYED_SAMPLE], al
        jmp     .no_sample
.take_sample:
        call    TakeSample
.no_sample:
        jcxz    .first_tick
        call    NoteOfPeriod
        mov     [bx+C_NOTE], al
        call    ExactPeriod
        cmp     dl, 3
        je      .target
        cmp     dl, 5
        je      .target
        cmp     dl, 0EDh
        jne     .trigger
        test    dh, dh
        jz      .trigger
        mov     [bx+C_NOTE_PERIOD], cx  ; heard on tick y
        jmp     .first_tick
.target:
        mov     [bx+C_TARGET], cx
        jmp     .first_tick
.trigger:
        mov     [bx+C_PERIOD], cx
        push    dx
        call    TriggerNote
        pop     dx
.first_tick:
        cmp     dl, 0Ch
        je      .volume
        cmp     dl, 3
        je      .porta_speed
        cmp     dl, 4
        je      .vibrato
        cmp     dl, 7
        je      .tremolo
        cmp     dl, 0E1h
        je      .fine_up
        cmp     dl, 0E2h
        je      .fine_down
        cmp     dl, 0EAh
        je      .fine_louder
        cmp     dl, 0EBh
        je      .fine_softer
        cmp     dl, 0ECh
        je      .cut_now
.done:  ret
.volume:
        cmp     dh, 64
        jbe     .set_volume
        mov     dh, 64
.set_volume:
        mov     [bx+C_VOLUME], dh
        ret
.porta_speed:
        test    dh, dh
        jz      .done
        mov     [bx+C_PORTA], dh
        ret
.vibrato:
        mov     di, C_VIB_SPEED
        jmp     .speed_depth
.tremolo:
        mov     di, C_TREM_SPEED
.speed_depth:                   ; x speed, y depth; 0 keeps the one before
        mov     al, dh
        shr     al, 4
        jz      .depth
        mov     [bx+di], al
.depth: and     dh, 0Fh
        jz      .done
        mov     [bx+di+1], dh
        ret
.fine_up:
        movzx   ax, dh
        shl     ax, 4           ; PeriodScale
        sub     [bx+C_PERIOD], ax
        jmp     ClampPeriod
.fine_down:
        movzx   ax, dh
        shl     ax, 4
        add     [bx+C_PERIOD], ax
        jmp     ClampPeriod
.fine_louder:
        add     [bx+C_VOLUME], dh
        jmp     ClampVolume
.fine_softer:
        sub     [bx+C_VOLUME], dh
        jmp     ClampVolume
.cut_now:
        test    dh, dh
        jnz     .done
        mov     byte [bx+C_VOLUME], 0
        ret

; The ticks after the first: the effects that go on, at [row_tick].
TickEffects:
        mov     dl, [bx+C_EFFECT]
        mov     dh, [bx+C_PARAM]
        cmp     dl, 0
        je      .arpeggio
        cmp     dl, 1
        je      .up
        cmp     dl, 2
        je      .down
        cmp     dl, 3
        je      TonePortamento
        cmp     dl, 4
        je      Vibrato
        cmp     dl, 5
        je      .porta_slide
        cmp     dl, 6
        je      .vibrato_slide
        cmp     dl, 7
        je      Tremolo
        cmp     dl, 0Ah
        je      VolumeSlide
        cmp     dl, 0E9h
        je      .retrigger
        cmp     dl, 0ECh
        je      .cut
        cmp     dl, 0EDh
        je      .delayed
.done:  ret
.arpeggio:
        test    dh, dh
        jz      .done
        movzx   ax, byte [row_tick]
        mov     cl, 3
        div     cl
        cmp     ah, 1
        jb      .done
        mov     al, dh
        je      .x
        and     al, 0Fh
        jmp     .arp
.x:     shr     al, 4
.arp:   mov     [bx+C_ARP], al
        ret
.up:    movzx   ax, dh
        shl     ax, 4           ; PeriodScale
        sub     [bx+C_PERIOD], ax
        jmp     ClampPeriod
.down:  movzx   ax, dh
        shl     ax, 4
        add     [bx+C_PERIOD], ax
        jmp     ClampPeriod
.porta_slide:
        push    dx
        call    TonePortamento
        pop     dx
        jmp     VolumeSlide
.vibrato_slide:
        push    dx
        call    Vibrato
        pop     dx
        jmp     VolumeSlide
.retrigger:
        test    dh, dh
        jz      .done
        movzx   ax, byte [row_tick]
        div     dh
        test    ah, ah
        jnz     .done
        jmp     TriggerNote
.cut:   cmp     dh, [row_tick]
        jne     .done
        mov     byte [bx+C_VOLUME], 0
        ret
.delayed:
        cmp     dh, [row_tick]
        jne     .done
        mov     al, [bx+C_DELAYED_SAMPLE]
        test    al, al
        jz      .delayed_note
        call    TakeSample
.delayed_note:
        mov     ax, [bx+C_NOTE_PERIOD]
        test    ax, ax
        jz      .done
        mov     [bx+C_PERIOD], ax
        mov     word [bx+C_NOTE_PERIOD], 0
        jmp     TriggerNote

; Sample AL (1..31) for the channel: its volume and finetune.
TakeSample:
        mov     [bx+C_SAMPLE], al
        movzx   di, al
        dec     di
        shl     di, 4
        add     di, sample_table
        mov     ah, [di+S_VOLUME]
        mov     [bx+C_VOLUME], ah
        mov     ah, [di+S_FINETUNE]
        mov     [bx+C_FINETUNE], ah
        ret

; Period CX as libxmp plays it, in sixteenths: note AL's exact period when CX is within the
; table, else CX's own. Keeps DX.
ExactPeriod:
        cmp     cx, 856
        ja      .own
        cmp     cx, 113
        jb      .own
        push    di
        movzx   di, al
        add     di, di
        mov     cx, [exact_periods+di]
        pop     di
        ret
.own:   shl     cx, 4
        ret

; The period table's note nearest to period CX, into AL (0..35; of two as near, the lower
; note). Keeps CX and DX. A binary search: it runs inside one piece of the mixer's work, which
; must stay a small part of the retrace pulse even on a slow processor.
NoteOfPeriod:
        push    si
        push    di
        push    bx
        xor     si, si          ; the first note not above CX: between SI and DI (offsets)
        mov     di, 2 * TableNotes
.half:  cmp     si, di
        jae     .found
        mov     bx, si
        add     bx, di
        shr     bx, 2
        add     bx, bx          ; the note halfway
        cmp     [period_table+bx], cx
        jbe     .lower
        lea     si, [bx+2]
        jmp     .half
.lower: mov     di, bx
        jmp     .half
.found: mov     ax, si
        test    si, si
        jz      .note           ; CX at or above C-1's period
        cmp     si, 2 * TableNotes
        jae     .above          ; below B-3's
        mov     ax, [period_table+si-2]
        sub     ax, cx          ; the note above CX is this far
        mov     bx, cx
        sub     bx, [period_table+si]   ; and the one at or below it this far
        cmp     ax, bx
        mov     ax, si
        ja      .note
.above: lea     ax, [si-2]
.note:  shr     ax, 1
        pop     bx
        pop     di
        pop     si
        ret

; Axy: x up or y down.
VolumeSlide:
        mov     al, dh
        shr     al, 4
        jz      .down
        add     [bx+C_VOLUME], al
        jmp     ClampVolume
.down:  and     dh, 0Fh
        sub     [bx+C_VOLUME], dh
ClampVolume:
        mov     al, [bx+C_VOLUME]
        test    al, al
        jns     .positive
        xor     al, al
.positive:
        cmp     al, 64
        jbe     .set
        mov     al, 64
.set:   mov     [bx+C_VOLUME], al
        ret

ClampPeriod:
        mov     ax, [bx+C_PERIOD]
        cmp     ax, MinPeriod
        jge     .low_ok
        mov     ax, MinPeriod
.low_ok:
        cmp     ax, MaxPeriod
        jle     .set
        mov     ax, MaxPeriod
.set:   mov     [bx+C_PERIOD], ax
        ret

TonePortamento:
        mov     ax, [bx+C_PERIOD]
        mov     cx, [bx+C_TARGET]
        jcxz    .done
        movzx   dx, byte [bx+C_PORTA]
        shl     dx, 4           ; PeriodScale
        cmp     ax, cx
        je      .done
        jb      .down
        sub     ax, dx
        cmp     ax, cx
        jge     .set
        mov     ax, cx
        jmp     .set
.down:  add     ax, dx
        cmp     ax, cx
        jle     .set
        mov     ax, cx
.set:   mov     [bx+C_PERIOD], ax
.done:  ret

; The sine at the position, times the depth: a period delta (/128, in sixteenths /8) or a
; volume delta (/64).
Vibrato:
        mov     di, C_VIB_POS
        mov     cl, 7 - 4       ; PeriodScale
        call    Wave
        mov     [bx+C_PERIOD_DELTA], ax
        ret
Tremolo:
        mov     di, C_TREM_POS
        mov     cl, 6
        call    Wave
        mov     [bx+C_VOLUME_DELTA], ax
        ret
; DI: the position's field (speed, depth after it); AX: the delta; the position moves on.
Wave:
        push    si
        movzx   si, byte [bx+di]
        and     si, 31
        movzx   ax, byte [sine_table+si]
        pop     si
        movzx   dx, byte [bx+di+2]
        mul     dx
        shr     ax, cl
        test    byte [bx+di], 32
        jz      .plus
        neg     ax
.plus:  mov     dl, [bx+di+1]
        add     [bx+di], dl
        and     byte [bx+di], 63
        ret

; A note starts: the channel's sample from its start, or from 9xx's offset.
TriggerNote:
        movzx   di, byte [bx+C_SAMPLE]
        test    di, di
        jz      .silent
        dec     di
        shl     di, 4
        add     di, sample_table
        mov     ax, [di+S_SEG]
        mov     [bx+C_SEG], ax
        xor     eax, eax
        cmp     byte [bx+C_EFFECT], 9
        jne     .start
        mov     ah, [bx+C_PARAM]
        test    ah, ah
        jnz     .offset
        mov     ah, [bx+C_OFFSET]       ; 900: the offset before
.offset:
        mov     [bx+C_OFFSET], ah
.start: mov     [bx+C_POS], eax
        mov     word [bx+C_FRAC], 0
        mov     dword [bx+C_RUN], 0
        mov     byte [bx+C_VIB_POS], 0
        mov     byte [bx+C_TREM_POS], 0
        mov     ecx, [di+S_LOOP_LENGTH]
        mov     [bx+C_LOOP_LENGTH], ecx
        mov     edx, [di+S_LENGTH]
        jecxz   .end
        mov     edx, [di+S_LOOP_START]
        add     edx, ecx        ; a looped sample plays to its loop's end, then the loop
.end:   mov     [bx+C_END], edx
        cmp     eax, edx
        jae     .silent
        mov     byte [bx+C_ACTIVE], 1
        ret
.silent:
        mov     byte [bx+C_ACTIVE], 0
        ret

; The tick's step from the period (vibrato and arpeggio in), and its volume (tremolo in).
; An arpeggio that goes past B-3 plays as libxmp plays it, as if it read on past the end of
; the period table: the note one past B-3 is silent, the ones after are the table's from its
; second note on (C#-1 for B-3 + 2), at the sample's finetune; so three octaves down.
silent_tick     db 0
SetStep:
        mov     byte [silent_tick], 0
        movzx   eax, word [bx+C_PERIOD]
        add     ax, [bx+C_PERIOD_DELTA]
        movzx   di, byte [bx+C_ARP]
        test    di, di
        jz      .rate
        mov     cx, di
        add     cl, [bx+C_NOTE]
        shl     di, 2
        mul     dword [semitone_factor+di]
        cmp     cl, TableNotes
        jb      .within
        je      .silent
        shrd    eax, edx, 16 - 3
        jmp     .rate
.silent:
        mov     byte [silent_tick], 1
.within:
        shrd    eax, edx, 16
.rate:  cmp     eax, MinPeriod / 4
        jge     .divide
        mov     eax, MinPeriod / 4
.divide:
        mov     ecx, eax
        mov     eax, [rate_constant]
        xor     edx, edx
        div     ecx
        movzx   di, byte [bx+C_FINETUNE]
        and     di, 15
        shl     di, 2
        mul     dword [finetune_factor+di]
        shrd    eax, edx, 16
        mov     [bx+C_STEP], eax
        mov     dword [bx+C_RUN], 0
        movzx   ax, byte [bx+C_VOLUME]
        add     ax, [bx+C_VOLUME_DELTA]
        jns     .loud
        xor     ax, ax
.loud:  cmp     ax, 64
        jbe     .volume
        mov     ax, 64
.volume:
        cmp     byte [silent_tick], 0
        je      .heard
        xor     ax, ax
.heard: mov     [bx+C_MIX_VOLUME], ax
        ret

; --- CX samples of the channel at BX added into DI's words ---
mix_left        dw 0
mix_volume      dw 0
mix_count       dw 0
between         dd 0            ; the fraction, 0..255: the high bytes stay 0
linear          db 1            ; 205h: 0 nearest, 2 cubic, else linear
MixChannel:
        cmp     byte [bx+C_ACTIVE], 0
        je      .done
        test    cx, cx
        jz      .done
        mov     [mix_left], cx
        mov     ax, [bx+C_MIX_VOLUME]
        mov     [mix_volume], ax
.run:   ; the samples it mixes before it reaches C_END: ceil(((end - pos) x 65536 - frac) / step),
        ; counted once for each step and position the tick or the loop sets
        mov     eax, [bx+C_RUN]
        test    eax, eax
        jnz     .counted
        mov     eax, [bx+C_END]
        sub     eax, [bx+C_POS]
        jbe     .ended
        xor     edx, edx
        shld    edx, eax, 16
        shl     eax, 16
        movzx   esi, word [bx+C_FRAC]
        sub     eax, esi
        sbb     edx, 0
        mov     esi, [bx+C_STEP]
        dec     esi
        add     eax, esi
        adc     edx, 0
        inc     esi
        div     esi
.counted:
        movzx   ecx, word [mix_left]
        cmp     eax, ecx
        jae     .count
        mov     ecx, eax
.count: sub     eax, ecx
        mov     [bx+C_RUN], eax
        sub     [mix_left], cx
        mov     eax, [bx+C_POS]
        mov     si, ax
        and     si, 15
        add     si, 16          ; FS:SI-1 is the byte before, for the cubic
        shr     eax, 4
        add     ax, [bx+C_SEG]
        dec     ax
        mov     fs, ax
        mov     dx, [bx+C_STEP+2]
        mov     bp, [bx+C_STEP]
        push    bx
        push    si
        mov     bx, [bx+C_FRAC]
        cmp     byte [linear], 1
        je      .linear
        ja      .cubic
.sample:
        movsx   ax, byte [fs:si]
        imul    ax, [mix_volume]
        add     [di], ax
        add     di, 4
        add     bx, bp
        adc     si, dx
        dec     cx
        jnz     .sample
        jmp     .mixed
.linear:                        ; between the byte and the next, by the fraction's top 7 bits
        mov     [mix_count], cx
.between:
        mov     al, bh
        shr     al, 1
        mov     [between], al
        movsx   cx, byte [fs:si]
        movsx   ax, byte [fs:si+1]
        sub     ax, cx
        imul    ax, [between]
        sar     ax, 7
        add     ax, cx
        imul    ax, [mix_volume]
        add     [di], ax
        add     di, 4
        add     bx, bp
        adc     si, dx
        dec     word [mix_count]
        jnz     .between
        jmp     .mixed
.cubic:                         ; Catmull-Rom through the bytes before, at, and two after, by
        mov     [mix_count], cx ; the fraction's top 8 bits; kept to a byte, as no clipping needs
.spline:
        mov     al, bh
        mov     [between], al
        movsx   eax, byte [fs:si]       ; 3 (at - next) + (after next) - before
        movsx   ecx, byte [fs:si+1]
        sub     eax, ecx
        lea     eax, [eax+eax*2]
        movsx   ecx, byte [fs:si+2]
        add     eax, ecx
        movsx   ecx, byte [fs:si-1]
        sub     eax, ecx
        imul    eax, [between]
        sar     eax, 8
        lea     eax, [eax+ecx*2]        ; + 2 before - 5 at + 4 next - after next
        movsx   ecx, byte [fs:si]
        lea     ecx, [ecx+ecx*4]
        sub     eax, ecx
        movsx   ecx, byte [fs:si+1]
        lea     eax, [eax+ecx*4]
        movsx   ecx, byte [fs:si+2]
        sub     eax, ecx
        imul    eax, [between]
        sar     eax, 8
        movsx   ecx, byte [fs:si+1]     ; + next - before
        add     eax, ecx
        movsx   ecx, byte [fs:si-1]
        sub     eax, ecx
        imul    eax, [between]
        sar     eax, 9                  ; the fraction's 256 and the curve's 2
        movsx   ecx, byte [fs:si]
        add     eax, ecx
        cmp     eax, 127
        jle     .below
        mov     eax, 127
.below: cmp     eax, -128
        jge     .above
        mov     eax, -128
.above: imul    ax, [mix_volume]
        add     [di], ax
        add     di, 4
        add     bx, bp
        adc     si, dx
        dec     word [mix_count]
        jnz     .spline
.mixed: mov     ax, bx
        pop     cx
        pop     bx
        mov     [bx+C_FRAC], ax
        sub     si, cx
        movzx   esi, si
        add     [bx+C_POS], esi
.ended: mov     eax, [bx+C_POS]
        cmp     eax, [bx+C_END]
        jb      .more
        mov     ecx, [bx+C_LOOP_LENGTH]
        jecxz   .stop
.wrap:  sub     eax, ecx
        cmp     eax, [bx+C_END]
        jae     .wrap
        mov     [bx+C_POS], eax
        mov     dword [bx+C_RUN], 0
.more:  cmp     word [mix_left], 0
        jne     .run
.done:  ret
.stop:  mov     byte [bx+C_ACTIVE], 0
        ret

; For the unloader: the card stopped, its interrupt and the music's memory given
; back. DS = CS, ES = 0, CLI.
StopSound:
        cmp     byte [high_speed], 0
        je      .commands
        call    ResetCard       ; high-speed output takes no command
        jmp     .speaker
.commands:
        mov     ax, 0D9D5h      ; halt the 16-bit DMA, and leave auto-initialised mode
        cmp     byte [output_format], FORMAT_STEREO16
        je      .halt
        mov     ax, 0DAD0h      ; the same for 8-bit
.halt:  push    ax
        call    WriteDsp
        pop     ax
        mov     al, ah
        cmp     byte [single_cycle], 0
        jne     .speaker        ; no auto-initialised mode to leave
        call    WriteDsp
.speaker:
        mov     al, 0D3h        ; speaker off
        call    WriteDsp
        mov     al, [mixer_stereo]
        cmp     al, 0FFh
        je      .dma
        mov     dx, [blaster_port]
        add     dx, 4
        mov     ah, al
        mov     al, 0Eh         ; the mixer's stereo bit as it was
        out     dx, al
        inc     dx
        mov     al, ah
        out     dx, al
.dma:   cmp     byte [output_format], FORMAT_STEREO16
        je      .high_dma
        mov     al, [blaster_dma]
        or      al, 4
        out     0Ah, al
        jmp     .masked
.high_dma:
        mov     al, [blaster_high_dma]
        or      al, 4           ; 5..7: 1..3 of the second controller
        out     0D4h, al
.masked:
        cmp     byte [irq_was_masked], 0
        je      .vector
        call    IrqMaskBit
        in      al, dx
        or      al, ah
        out     dx, al
.vector:
        movzx   si, byte [irq_vector]
        shl     si, 2
        mov     eax, [previous_irq]
        mov     [es:si], eax
        push    es
        mov     ax, [music_segment]
        dec     ax
        mov     es, ax
        mov     word [es:1], 0  ; the block's owner: none, so free
        pop     es
        mov     byte [sound_on], 0
        ret
