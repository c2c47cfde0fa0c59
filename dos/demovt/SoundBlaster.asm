; The Sound Blaster, found as DOS programs find it: the BLASTER variable of the environment
; (A address, I interrupt, D 8-bit DMA, H 16-bit DMA; DOSBox sets "A220 I7 D1 H5 T6"), then a
; reset of its DSP at that address and its version. One line says what was found; without a
; card DEMOVT plays silent and keeps time from the timer.

BlasterName     db 'BLASTER='
BlasterNameBytes equ $ - BlasterName
NoBlasterSet    db 'DEMOVT: no Sound Blaster (BLASTER is not set): silent', 0
NoBlasterAddress db 'DEMOVT: no Sound Blaster (BLASTER gives no address): silent', 0
NoCardAt        db 'DEMOVT: no Sound Blaster at ', 0
HexSilent       db 'h: silent', 0
CardAt          db 'DEMOVT: Sound Blaster at ', 0
IrqText         db 'h, IRQ ', 0
DmaText         db ', DMA ', 0
HighDmaText     db ', high DMA ', 0
DspText         db ', DSP ', 0
FormatNames     dw Mono8At, Stereo8At, Stereo16At       ; by output_format
Mono8At         db '; 8-bit mono at ', 0
Stereo8At       db '; 8-bit stereo at ', 0
Stereo16At      db '; 16-bit stereo at ', 0
HzText          db ' Hz', 0
CannotUse       db 'h that DEMOVT can use (BLASTER names ', 0
NoIrqNoDma      db 'no IRQ and no DMA', 0
NoIrq           db 'no IRQ', 0
NoDma           db 'no DMA', 0
IrqNamed        db 'IRQ ', 0
AboveIrqs       db ', above 15', 0
DmaNamed        db 'DMA ', 0
AboveDmas       db ', above 3', 0
SilentAfter     db '): silent', 0
TheCardAt       db 'DEMOVT: the Sound Blaster at ', 0
NoInterrupt     db 'h did not interrupt on IRQ ', 0
NoTransfer      db 'h took no data from DMA ', 0
NoHighTransfer  db 'h took no data from high DMA ', 0
CheckBlaster    db ': check BLASTER; silent', 0

card_found      db 0            ; 1: the music goes to the card (the port, IRQ and DMA are resident)
MinMixRate      equ 4000
MaxMixRate      equ 22050       ; higher, a block of the buffer lasts less than DOSBox's millisecond
requested_rate  dw MaxMixRate   ; /R:HZ

FindSoundBlaster:
        call    ReadBlaster
        mov     si, NoBlasterSet
        jc      .say
        mov     si, NoBlasterAddress
        cmp     word [blaster_port], 0
        je      .say
        call    ResetDsp
        mov     si, HexSilent
        jc      .not_at
        cmp     byte [blaster_irq], 15
        ja      .channels
        cmp     byte [blaster_dma], 3
        ja      .channels
        call    ChooseFormat
        call    TestCard
        jnc     .found
        ; The card is there, but not on the IRQ or DMA channel that BLASTER names.
        push    ax
        mov     si, TheCardAt
        call    PutPort
        pop     ax
        mov     si, NoInterrupt
        mov     dl, [blaster_irq]
        test    ax, ax
        jz      .fault
        mov     si, NoTransfer
        mov     dl, [blaster_dma]
        cmp     byte [output_format], FORMAT_STEREO16
        jne     .fault
        mov     si, NoHighTransfer
        mov     dl, [blaster_high_dma]
.fault: call    PutString
        movzx   eax, dl
        call    PutDecimal
        mov     si, CheckBlaster
        jmp     .say
.channels:                      ; what BLASTER lacks, or names out of reach
        mov     si, NoCardAt
        call    PutPort
        mov     si, CannotUse
        call    PutString
        mov     al, [blaster_irq]
        mov     ah, [blaster_dma]
        mov     si, NoIrqNoDma
        cmp     ax, 0FFFFh
        je      .lacks
        mov     si, NoIrq
        cmp     al, 0FFh
        je      .lacks
        mov     si, NoDma
        cmp     ah, 0FFh
        je      .lacks
        mov     si, IrqNamed
        mov     di, AboveIrqs
        cmp     al, 15
        ja      .above
        mov     si, DmaNamed
        mov     di, AboveDmas
        mov     al, ah
.above: call    PutString
        movzx   eax, al
        call    PutDecimal
        mov     si, di
.lacks: call    PutString
        mov     si, SilentAfter
        jmp     .say
.not_at:
        push    si
        mov     si, NoCardAt
        call    PutPort
        pop     si
.say:   call    PutString
        jmp     EndLine
.found: mov     byte [card_found], 1
        mov     si, CardAt
        call    PutString
        mov     ax, [blaster_port]
        xchg    al, ah
        call    PutHexDigits
        xchg    al, ah
        call    PutHex
        mov     si, IrqText
        call    PutString
        movzx   eax, byte [blaster_irq]
        call    PutDecimal
        mov     si, DmaText
        call    PutString
        movzx   eax, byte [blaster_dma]
        call    PutDecimal
        cmp     byte [blaster_high_dma], 0FFh
        je      .dsp
        mov     si, HighDmaText
        call    PutString
        movzx   eax, byte [blaster_high_dma]
        call    PutDecimal
.dsp:   mov     si, DspText
        call    PutString
        movzx   eax, byte [dsp_version+1]
        call    PutDecimal
        mov     al, '.'
        call    PutChar
        mov     al, [dsp_version]
        aam                     ; the minor version in two decimal digits
        add     ax, '00'
        xchg    al, ah
        call    PutChar
        mov     al, ah
        call    PutChar
        movzx   bx, byte [output_format]
        add     bx, bx
        mov     si, [FormatNames+bx]
        call    PutString
        movzx   eax, word [mix_rate]
        call    PutDecimal
        mov     si, HzText
        jmp     .say

; The best the DSP plays: 16-bit stereo on an SB16 (DSP 4) with a high DMA channel (5 to 7),
; 8-bit stereo on one without, or on an SB Pro (DSP 3; its mixer's stereo bit, high-speed
; output at twice the rate), 8-bit mono before (DSP 1 without auto-initialised output). An SB16
; takes the rate asked for; before DSP 4 the rate is a time constant's, 1000000 / (256 -
; constant) shared by the sides, the nearest to it (22050 Hz: 21739 in stereo, 22222 in mono).
ChooseFormat:
        mov     ax, [requested_rate]
        mov     [mix_rate], ax
        mov     al, [dsp_version+1]
        cmp     al, 4
        jb      .before_sb16
        mov     byte [output_format], FORMAT_STEREO8
        mov     al, [blaster_high_dma]
        sub     al, 5
        cmp     al, 2
        ja      .done
        mov     byte [output_format], FORMAT_STEREO16
        ret
.before_sb16:
        mov     ecx, 1          ; sides
        cmp     al, 3
        jb      .mono
        mov     byte [output_format], FORMAT_STEREO8
        inc     cx
        jmp     .constant
.mono:  cmp     al, 1
        ja      .constant
        mov     byte [single_cycle], 1
.constant:                      ; D = 1000000 / (rate x sides), rounded; the constant 256 - D
        movzx   ebx, word [mix_rate]
        imul    ebx, ecx
        mov     eax, ebx
        shr     eax, 1
        add     eax, 1000000
        xor     edx, edx
        div     ebx
        mov     bl, al
        neg     al
        mov     [time_constant], al
        movzx   ebx, bl
        imul    ebx, ecx
        mov     eax, 1000000
        xor     edx, edx
        div     ebx
        mov     [mix_rate], ax
.done:  ret

; The text at SI, then the card's port in hex (220 of 220h).
PutPort:
        call    PutString
        mov     ax, [blaster_port]
        xchg    al, ah
        call    PutHexDigits
        xchg    al, ah
        jmp     PutHex

TestBuffer      equ 4C00h       ; what the test plays: silence, paragraph-aligned
TestBufferBytes equ 64
TestSamples     equ 8
TestBiosTicks   equ 3           ; 110 to 165 ms
card_answered   db 0
test_pic_mask   db 0

; A short transfer, as sound drivers check a card: TestSamples samples of silence through the
; DMA channel the card will play from (the high one for 16 bits), which must move them, and an
; interrupt on the IRQ BLASTER names within TestBiosTicks of the BIOS clock. Then the DSP is
; reset, the channel masked and the IRQ's vector and mask put back. CF when it failed, AX 0:
; no interrupt came though the data moved, 1: no data moved.
TestCard:
        push    es
        push    ds
        pop     es
        mov     di, TestBuffer
        mov     cx, TestBufferBytes
        mov     al, 80h         ; unsigned 8-bit
        cmp     byte [output_format], FORMAT_STEREO16
        jne     .silence
        xor     al, al
.silence:
        cld
        rep     stosb
        mov     ax, ds
        add     ax, TestBuffer / 16
        mov     [dma_segment], ax
        mov     word [buffer_bytes], TestBufferBytes / 2
        mov     byte [card_answered], 0
        call    IrqVector
        mov     di, previous_irq
        mov     dx, TestInterrupt
        call    Hook
        cli
        call    IrqMaskBit
        in      al, dx
        mov     [test_pic_mask], al
        not     ah
        and     al, ah
        out     dx, al
        cmp     byte [output_format], FORMAT_STEREO16
        je      .high
        call    SetLowDma
        jmp     .dsp
.high:  call    SetHighDma
.dsp:   sti
        cmp     byte [dsp_version+1], 4
        jb      .constant
        mov     al, 41h         ; the rate
        call    WriteDsp
        mov     al, [mix_rate+1]
        call    WriteDsp
        mov     al, [mix_rate]
        call    WriteDsp
        mov     ax, 00C0h       ; 8-bit single-cycle, mono unsigned
        cmp     byte [output_format], FORMAT_STEREO16
        jne     .command
        mov     ax, 10B0h       ; 16-bit single-cycle, mono signed
.command:
        push    ax
        call    WriteDsp
        pop     ax
        mov     al, ah
        call    WriteDsp
        jmp     .length
.constant:
        mov     al, 40h
        call    WriteDsp
        mov     al, 211         ; 22 kHz
        call    WriteDsp
        mov     al, 14h         ; 8-bit single-cycle
        call    WriteDsp
.length:
        mov     al, TestSamples - 1
        call    WriteDsp
        xor     al, al
        call    WriteDsp
        xor     ax, ax
        mov     fs, ax
        mov     ebx, [fs:46Ch]
.wait:  cmp     byte [card_answered], 0
        jne     .over
        mov     eax, [fs:46Ch]
        sub     eax, ebx
        cmp     eax, TestBiosTicks
        jb      .wait
.over:  cli
        ; The channel's count: where it was set, unless the card took data.
        cmp     byte [output_format], FORMAT_STEREO16
        je      .high_count
        movzx   dx, byte [blaster_dma]
        mov     al, dl
        or      al, 4
        out     0Ah, al
        out     0Ch, al         ; the flip-flop to the low byte
        shl     dx, 1
        inc     dx
        mov     di, TestBufferBytes / 2 - 1
        jmp     .count
.high_count:
        movzx   dx, byte [blaster_high_dma]
        and     dl, 3
        mov     al, dl
        or      al, 4
        out     0D4h, al
        out     0D8h, al
        shl     dx, 2
        add     dx, 0C2h
        mov     di, TestBufferBytes / 4 - 1
.count: in      al, dx
        mov     ah, al
        in      al, dx
        xchg    al, ah
        mov     si, ax          ; the count now
        mov     al, [test_pic_mask]
        call    IrqMaskBit
        out     dx, al
        push    ds
        mov     dx, [previous_irq]
        mov     ds, [previous_irq+2]
        mov     al, [cs:irq_vector]
        mov     ah, 25h
        int     21h
        pop     ds
        sti
        mov     dx, [blaster_port]
        add     dx, 0Eh
        in      al, dx          ; a request the card made elsewhere taken back (8-bit, 16-bit)
        inc     dx
        in      al, dx
        call    ResetDsp
        pop     es
        cmp     byte [card_answered], 0
        jne     .good
        xor     ax, ax
        cmp     si, di
        jne     .failed         ; the data moved: the interrupt went elsewhere
        inc     ax
.failed:
        stc
        ret
.good:  clc
        ret

TestInterrupt:
        push    ax
        push    dx
        mov     byte [cs:card_answered], 1
        mov     dx, [cs:blaster_port]
        add     dx, 0Eh
        in      al, dx
        inc     dx
        in      al, dx
        mov     al, 20h
        cmp     byte [cs:blaster_irq], 8
        jb      .master
        out     0A0h, al
.master:
        out     20h, al
        pop     dx
        pop     ax
        iret

; AL's digits without a leading zero (the port's high byte: 2 of 220h).
PutHexDigits:
        cmp     al, 10h
        jae     PutHex
        push    ax
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   call    PutChar
        pop     ax
        ret

; BLASTER's fields from the environment; CF when it is not set.
ReadBlaster:
        push    es
        mov     es, [psp_segment]
        mov     es, [es:2Ch]
        mov     di, es
        test    di, di
        jz      .none           ; no environment at all
        xor     di, di
.variable:
        cmp     byte [es:di], 0
        je      .none           ; the empty string ends the environment
        mov     si, BlasterName
        mov     cx, BlasterNameBytes
        push    di
        repe    cmpsb
        pop     bx
        je      .fields
        mov     di, bx
        mov     cx, 0FFFFh
        xor     al, al
        repne   scasb           ; past this one
        jmp     .variable
.fields:
        mov     al, [es:di]
        inc     di
        test    al, al
        jz      .done
        and     al, 0DFh
        cmp     al, 'A'
        je      .address
        mov     bx, blaster_irq
        cmp     al, 'I'
        je      .number
        mov     bx, blaster_dma
        cmp     al, 'D'
        je      .number
        mov     bx, blaster_high_dma
        cmp     al, 'H'
        je      .number
        jmp     .fields
.address:
        xor     dx, dx
.hex:   mov     al, [es:di]
        sub     al, '0'
        jb      .address_done
        cmp     al, 9
        jbe     .hex_digit
        and     al, 0DFh
        sub     al, 'A' - '0' - 10
        cmp     al, 10
        jb      .address_done
        cmp     al, 15
        ja      .address_done
.hex_digit:
        shl     dx, 4
        or      dl, al
        inc     di
        jmp     .hex
.address_done:
        mov     [blaster_port], dx
        jmp     .fields
.number:
        xor     dl, dl
.decimal:
        mov     al, [es:di]
        sub     al, '0'
        jb      .number_done
        cmp     al, 9
        ja      .number_done
        imul    dx, dx, 10
        add     dl, al
        inc     di
        jmp     .decimal
.number_done:
        mov     [bx], dl
        jmp     .fields
.done:  pop     es
        clc
        ret
.none:  pop     es
        stc
        ret

; Resets the DSP at [blaster_port] and reads its version; CF when no DSP answers.
ResetDsp:
        mov     dx, [blaster_port]
        add     dx, 6
        mov     al, 1
        out     dx, al
        mov     cx, 16          ; a few microseconds
.hold:  in      al, dx
        loop    .hold
        xor     al, al
        out     dx, al
        call    ReadDsp
        jc      .none
        cmp     al, 0AAh
        jne     .none
        mov     al, 0E1h        ; the DSP's version
        call    WriteDsp
        jc      .none
        call    ReadDsp
        jc      .none
        mov     ah, al
        call    ReadDsp
        jc      .none
        mov     [dsp_version], ax
        clc
        ret
.none:  stc
        ret

; A byte from the DSP into AL; CF when none comes.
ReadDsp:
        mov     dx, [blaster_port]
        add     dx, 0Eh
        mov     cx, 0FFFFh
.wait:  in      al, dx
        test    al, 80h
        jnz     .ready
        loop    .wait
        stc
        ret
.ready: sub     dx, 4
        in      al, dx
        clc
        ret
