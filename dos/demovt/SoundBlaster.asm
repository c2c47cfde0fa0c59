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
BadChannels     db 'h that DEMOVT can use (BLASTER names an IRQ above 15 or a DMA above 3): silent', 0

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
        mov     si, BadChannels
        cmp     byte [blaster_irq], 15
        ja      .not_at
        cmp     byte [blaster_dma], 3
        jbe     .found
.not_at:
        push    si
        mov     si, NoCardAt
        call    PutString
        mov     ax, [blaster_port]
        xchg    al, ah
        call    PutHexDigits
        xchg    al, ah
        call    PutHex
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
        call    ChooseFormat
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
