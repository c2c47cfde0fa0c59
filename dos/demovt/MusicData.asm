; With a Sound Blaster, the music itself: the samples' headers from the module's header, then
; one block of DOS memory for the DMA buffer, the patterns and the sample data, read from the
; module; and the card started, playing silence until the show starts the music.

sample_paragraphs dd 0
far_segment     dw 0
far_left        dd 0
far_done        dd 0

; The 31 sample headers of the module's header at HeaderBuffer into sample_table: lengths and
; loops in bytes (a loop of one word or none: no loop; a loop past the end: cut to it).
KeepSampleHeaders:
        mov     si, HeaderBuffer+20
        mov     di, sample_table
        mov     cx, 31
.sample:
        movzx   eax, word [si+22]
        xchg    al, ah
        shl     eax, 1
        mov     [di+S_LENGTH], eax
        mov     dl, [si+24]
        and     dl, 0Fh
        mov     [di+S_FINETUNE], dl
        mov     dl, [si+25]
        cmp     dl, 64
        jbe     .volume
        mov     dl, 64
.volume:
        mov     [di+S_VOLUME], dl
        movzx   edx, word [si+26]
        xchg    dl, dh
        shl     edx, 1
        movzx   ebx, word [si+28]
        xchg    bl, bh
        shl     ebx, 1
        cmp     ebx, 2
        jbe     .no_loop
        cmp     edx, eax
        jae     .no_loop
        add     ebx, edx
        cmp     ebx, eax
        jbe     .inside
        mov     ebx, eax
.inside:
        sub     ebx, edx
        jmp     .loop
.no_loop:
        xor     ebx, ebx
        xor     edx, edx
.loop:  mov     [di+S_LOOP_START], edx
        mov     [di+S_LOOP_LENGTH], ebx
        add     eax, 16 + 15    ; and a paragraph for what the interpolation reads past its end
        shr     eax, 4
        add     [sample_paragraphs], eax
        add     si, 30
        add     di, SampleBytes
        loop    .sample
        ret

; The block, then the patterns and samples into it. A module short of sample data plays what
; it has: a sample cut short ends there, without its loop.
LoadMusicData:
        movzx   ebx, word [pattern_count]
        shl     ebx, 6
        add     ebx, [sample_paragraphs]
        add     ebx, 2 * DmaBytes / 16
        mov     si, NoMemory
        cmp     ebx, 0FFFFh
        ja      Install.fail
        ; From the top of memory (last fit): the installer's segment below it, given back as
        ; DEMOVT goes resident, then joins the free memory above the player instead of lying
        ; between the player and the music, too small for the show.
        mov     ax, 5800h
        int     21h
        push    ax
        mov     ax, 5801h
        push    bx
        mov     bx, 2
        int     21h
        pop     bx
        mov     ah, 48h
        int     21h
        pop     bx
        pushf
        push    ax
        mov     ax, 5801h
        int     21h
        pop     ax
        popf
        jc      Install.fail
        mov     [music_segment], ax
        ; The DMA buffer must not cross a 64 KiB page: the first DmaBytes, else the next.
        movzx   edx, ax
        shl     edx, 4
        lea     ecx, [edx+DmaBytes-1]
        xor     ecx, edx
        test    ecx, 0FFFF0000h
        jz      .dma
        add     ax, DmaBytes / 16
.dma:   mov     [dma_segment], ax
        mov     ax, [music_segment]
        add     ax, 2 * DmaBytes / 16
        mov     [pattern_segment], ax

        mov     word [file_name], ModuleName
        mov     word [file_what], ModuleWhat
        call    OpenMusicFile
        mov     ax, 4200h
        mov     bx, [file_handle]
        xor     cx, cx
        mov     dx, HeaderBytes
        int     21h
        jc      FailDos
        movzx   ecx, word [pattern_count]
        shl     ecx, 10
        mov     ax, [pattern_segment]
        call    ReadFar
        movzx   ax, byte [pattern_count]
        shl     ax, 6
        add     ax, [pattern_segment]
        mov     di, sample_table
        mov     bp, 31
.sample:
        mov     [di+S_SEG], ax
        mov     ecx, [di+S_LENGTH]
        push    ax
        call    ReadFar
        cmp     eax, [di+S_LENGTH]
        jae     .whole
        mov     [di+S_LENGTH], eax
        mov     dword [di+S_LOOP_LENGTH], 0
.whole: pop     ax
        call    PadSample
        mov     ecx, [di+S_LENGTH]
        add     ecx, 16 + 15
        shr     ecx, 4
        add     ax, cx
        add     di, SampleBytes
        dec     bp
        jnz     .sample
        jmp     CloseMusicFile

; After the sample at AX:0 (DI: its header), what the interpolation reads past its end (the
; next two bytes): the loop's first bytes where it loops, else silence.
PadSample:
        pushad
        push    es
        mov     ebx, [di+S_LENGTH]
        mov     ecx, [di+S_LOOP_LENGTH]
        jecxz   .end
        mov     ebx, [di+S_LOOP_START]
        add     ebx, ecx        ; where it loops
.end:   mov     edx, ebx
        shr     edx, 4
        add     dx, ax
        mov     es, dx
        and     bx, 15
        xor     edx, edx
        jecxz   .put
        mov     esi, [di+S_LOOP_START]
        mov     edx, esi
        shr     edx, 4
        add     dx, ax
        push    ds
        mov     ds, dx
        and     si, 15
        mov     edx, [si]       ; the loop is four bytes or more
        pop     ds
.put:   mov     [es:bx], edx
        pop     es
        popad
        ret

; ECX bytes of the module into AX:0 on; EAX: the bytes read (fewer at the file's end).
ReadFar:
        push    di
        mov     [far_segment], ax
        mov     [far_left], ecx
        mov     dword [far_done], 0
.chunk: mov     ecx, [far_left]
        test    ecx, ecx
        jz      .done
        cmp     ecx, 32768
        jbe     .read
        mov     ecx, 32768
.read:  push    ds
        mov     bx, [file_handle]
        mov     ax, [far_segment]
        mov     ds, ax
        xor     dx, dx
        mov     ah, 3Fh
        int     21h
        pop     ds
        jc      FailDos
        movzx   eax, ax
        add     [far_done], eax
        sub     [far_left], eax
        add     word [far_segment], 32768 / 16
        cmp     ax, cx
        je      .chunk
.done:  mov     eax, [far_done]
        pop     di
        ret

DmaPagePorts    db 87h, 83h, 81h, 82h           ; channels 0 to 3
HighDmaPagePorts db 8Fh, 8Bh, 89h, 8Ah          ; 4 to 7
time_constant   db 211          ; before DSP 4: 256 - 1000000 / (rate x sides)

; The card's interrupt hooked and unmasked, the DMA channel set to play the buffer over and
; over, the DSP set to the format, the rate and the block's length and started.
StartSound:
        mov     eax, AmigaClock
        mov     ecx, 65536 * PeriodScale
        mul     ecx
        movzx   ecx, word [mix_rate]
        div     ecx
        mov     [rate_constant], eax
        ; A piece of at most 16 samples at 22050 Hz, fewer at lower rates (at least 4), and
        ; 160 / piece_limit + 10 timer interrupts a block: about twice what the samples' pieces
        ; need, five a piece (four channels and the conversion).
        mov     eax, MaxPieceSamples
        mul     ecx
        mov     ebx, 22050
        div     ebx
        cmp     ax, 4
        jae     .piece
        mov     ax, 4
.piece: mov     [piece_limit], ax
        mov     bx, ax
        mov     ax, 160
        xor     dx, dx
        div     bx
        add     ax, 10          ; interrupts a block
        movzx   eax, ax
        mul     ecx             ; x the rate (ECX): the PIT's count is PitHz x BlockSamples / that
        mov     ebx, eax
        mov     eax, PitHz * BlockSamples
        xor     edx, edx
        div     ebx
        mov     [timer_count], ax
        mov     cl, [output_format]
        mov     ax, BlockSamples
        shl     ax, cl
        mov     [block_bytes], ax
        imul    ax, ax, BufferBlocks
        mov     [buffer_bytes], ax
        mov     dx, [blaster_port]
        add     dx, 0Eh
        cmp     cl, FORMAT_STEREO16
        jne     .ack
        inc     dx
.ack:   mov     [ack_port], dx
        push    es
        mov     es, [dma_segment]
        xor     di, di
        mov     cx, DmaBytes
        mov     al, 80h         ; silence: unsigned 8-bit
        cmp     byte [output_format], FORMAT_STEREO16
        jne     .silence
        xor     al, al          ; signed 16-bit
.silence:
        cld
        rep     stosb
        pop     es
        mov     dword [mixed_samples], BufferFrames
        mov     dword [heard_samples], 0
        mov     word [mix_at], 0
        mov     word [pending_samples], 0

        call    IrqVector
        mov     di, previous_irq
        mov     dx, SoundInterrupt
        call    Hook
        cli
        call    IrqMaskBit
        in      al, dx
        test    al, ah
        setnz   byte [irq_was_masked]
        not     ah
        and     al, ah
        out     dx, al

        cmp     byte [output_format], FORMAT_STEREO16
        je      .high_dma
        call    SetLowDma
        jmp     .dsp
.high_dma:
        call    SetHighDma
.dsp:   mov     ax, [timer_count]
        call    SetPitCount     ; the mixer's pieces, from now on
        sti

        mov     al, 0D1h        ; speaker on
        call    WriteDsp
        mov     bx, [block_bytes]
        cmp     byte [dsp_version+1], 4
        jb      .time_constant
        mov     al, 41h         ; DSP 4: the rate itself
        call    WriteDsp
        mov     al, [mix_rate+1]
        call    WriteDsp
        mov     al, [mix_rate]
        call    WriteDsp
        mov     ax, 20C6h       ; 8-bit, auto-initialised, FIFO; stereo, unsigned
        cmp     byte [output_format], FORMAT_STEREO16
        jne     .command
        mov     ax, 30B6h       ; 16-bit, the same; stereo, signed
        shr     bx, 1           ; the length in words
.command:
        push    ax
        call    WriteDsp
        pop     ax
        mov     al, ah
        call    WriteDsp
        jmp     .length
.time_constant:
        cmp     byte [output_format], FORMAT_STEREO8
        jne     .rate
        mov     dx, [blaster_port]
        add     dx, 4
        mov     al, 0Eh         ; SB Pro: the mixer's output to stereo
        out     dx, al
        inc     dx
        in      al, dx
        mov     [mixer_stereo], al
        or      al, 2
        out     dx, al
.rate:  mov     al, 40h         ; the time constant
        call    WriteDsp
        mov     al, [time_constant]
        call    WriteDsp
        cmp     byte [single_cycle], 0
        je      .block
        call    PlayBlock       ; DSP 1: block by block, from the card's interrupt on
        jmp     .started
.block: mov     al, 48h         ; an interrupt every block
        call    WriteDsp
        call    .length
        mov     al, 1Ch         ; 8-bit auto-initialised output
        cmp     byte [output_format], FORMAT_STEREO8
        jne     .output
        mov     byte [high_speed], 1
        mov     al, 90h         ; the same at high speed, as two sides need
.output:
        call    WriteDsp
.started:
        mov     byte [sound_on], 1
        mov     byte [card_hooked], 1
        ret
.length:                        ; BX - 1: bytes or words of a block
        lea     ax, [bx-1]
        push    ax
        call    WriteDsp
        pop     ax
        mov     al, ah
        call    WriteDsp
        mov     byte [sound_on], 1
        mov     byte [card_hooked], 1
        ret

; The 8-bit DMA channel (0 to 3) through the first controller, in bytes.
SetLowDma:
        movzx   bx, byte [blaster_dma]
        mov     al, bl
        or      al, 4
        out     0Ah, al         ; the channel masked while it is set
        xor     al, al
        out     0Ch, al
        mov     al, 58h         ; single, auto-initialised, memory to the card
        or      al, bl
        out     0Bh, al
        movzx   eax, word [dma_segment]
        shl     eax, 4
        mov     dx, bx
        shl     dx, 1
        out     dx, al
        mov     al, ah
        out     dx, al
        shr     eax, 16
        push    dx
        mov     dl, [DmaPagePorts+bx]
        xor     dh, dh
        out     dx, al
        pop     dx
        inc     dx
        mov     ax, [buffer_bytes]
        dec     ax
        out     dx, al
        mov     al, ah
        out     dx, al
        mov     al, bl
        out     0Ah, al
        ret

; The 16-bit DMA channel (5 to 7) through the second controller: address and count in words.
SetHighDma:
        movzx   bx, byte [blaster_high_dma]
        and     bl, 3
        mov     al, bl
        or      al, 4
        out     0D4h, al        ; the channel masked while it is set
        xor     al, al
        out     0D8h, al
        mov     al, 58h         ; single, auto-initialised, memory to the card
        or      al, bl
        out     0D6h, al
        movzx   eax, word [dma_segment]
        shl     eax, 4
        mov     dx, bx
        shl     dx, 2
        add     dx, 0C0h        ; the address port: C4h, C8h, CCh
        push    eax
        shr     eax, 1          ; the word within the 128 KiB page
        out     dx, al
        mov     al, ah
        out     dx, al
        pop     eax
        shr     eax, 16
        and     al, 0FEh
        push    dx
        mov     dl, [HighDmaPagePorts+bx]
        xor     dh, dh
        out     dx, al
        pop     dx
        add     dx, 2           ; the count port
        mov     ax, [buffer_bytes]
        shr     ax, 1           ; in words
        dec     ax
        out     dx, al
        mov     al, ah
        out     dx, al
        mov     al, bl
        out     0D4h, al
        ret
