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
        add     eax, 15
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
        mov     ah, 48h
        int     21h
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
        mov     ecx, [di+S_LENGTH]
        add     ecx, 15
        shr     ecx, 4
        add     ax, cx
        add     di, SampleBytes
        dec     bp
        jnz     .sample
        jmp     CloseMusicFile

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

DmaPagePorts    db 87h, 83h, 81h, 82h

; The card's interrupt hooked and unmasked, the DMA channel set to play the buffer over and
; over, the DSP set to the rate and the half's length and started.
StartSound:
        mov     eax, AmigaClock
        mov     ecx, 65536
        mul     ecx
        movzx   ecx, word [mix_rate]
        div     ecx
        mov     [rate_constant], eax
        push    es
        mov     es, [dma_segment]
        xor     di, di
        mov     cx, DmaBytes
        mov     al, 80h
        cld
        rep     stosb
        pop     es
        mov     dword [mixed_samples], DmaBytes
        mov     dword [heard_samples], 0
        mov     word [half_to_mix], 0

        mov     al, [blaster_irq]
        add     al, 8
        cmp     al, 10h
        jb      .vector
        add     al, 70h - 10h
.vector:
        mov     [irq_vector], al
        mov     di, previous_irq
        mov     dx, SoundInterrupt
        call    Hook
        cli
        mov     cl, [blaster_irq]
        mov     dx, 21h
        cmp     cl, 8
        jb      .pic
        mov     dx, 0A1h
        sub     cl, 8
.pic:   mov     ah, 1
        shl     ah, cl
        in      al, dx
        test    al, ah
        setnz   byte [irq_was_masked]
        not     ah
        and     al, ah
        out     dx, al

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
        mov     ax, DmaBytes - 1
        out     dx, al
        mov     al, ah
        out     dx, al
        mov     al, bl
        out     0Ah, al
        sti

        mov     al, 0D1h        ; speaker on
        call    WriteDsp
        cmp     byte [dsp_version+1], 4
        jb      .time_constant
        mov     al, 41h         ; DSP 4: the rate itself
        call    WriteDsp
        mov     al, [mix_rate+1]
        call    WriteDsp
        mov     al, [mix_rate]
        call    WriteDsp
        mov     al, 0C6h        ; 8-bit, auto-initialised, FIFO
        call    WriteDsp
        xor     al, al          ; mono, unsigned
        call    WriteDsp
        jmp     .length
.time_constant:
        mov     al, 40h         ; the time constant: 256 - 1000000 / rate
        call    WriteDsp
        mov     al, 211
        call    WriteDsp
        mov     al, 48h         ; an interrupt every half
        call    WriteDsp
        call    .length
        mov     al, 1Ch         ; 8-bit auto-initialised output
        call    WriteDsp
        mov     byte [sound_on], 1
        ret
.length:
        mov     al, (HalfSamples - 1) & 0FFh
        call    WriteDsp
        mov     al, (HalfSamples - 1) >> 8
        call    WriteDsp
        mov     byte [sound_on], 1
        ret
