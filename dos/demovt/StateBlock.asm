; The resident player's state block, at offset 0 of the player's segment: the layout the show
; reads and writes through its far pointer, as contract/PlayerStateBlock.h states it for the show
; and the model's player (tests/PlayerStateBlockOnDos checks these labels against it).
;
;   000h-0FFh  state bytes, changed by the cue sheet as playback reaches rows
;   121h       far pointer to the command entry
;   125h       PlayerTicks, signed 32-bit, one more for every module tick
;   203h-207h  options valid, channel layout, interpolation, master volume, unload request
;   210h       far pointer to the state block; 214h, just above it, is the installation answer
;   218h       the command entry
;   21Ch       the INT 2Fh handler
; From 220h on the layout is this player's own: where the music is, for its tests.
;
; The program starts at offset 0 (PSP:100h) with a jump to the installer; the installer clears
; that jump out of the state bytes before it goes resident.

state_block:
        jmp     near Install
        times   121h-($-$$) db 0
command_pointer:        dw command_entry_stub, 0
player_ticks:           dd 0
        times   203h-($-$$) db 0
options_valid           db 0
channel_layout          db 0
interpolation_option    db 0
master_volume           db 0FFh
unload_request          db 0
        times   210h-($-$$) db 0
state_pointer:          dw 0, 0
answer:                 dd 0
command_entry_stub:     jmp near CommandEntry
        times   21Ch-($-$$) db 0
multiplex_stub:         jmp near MultiplexHandler
        times   220h-($-$$) db 0

; 220h: the position of the tick last counted, written before PlayerTicks moves on.
position_order          db 0FFh         ; FFh: the order list is empty
position_row            db 0
position_tick           db 0            ; tick within the row, 0 for its first
position_speed          db 6            ; ticks a row
position_bpm            db 125
playing                 db 0            ; 1 while the music plays
; Who this is: DEMOVT /U unloads only a copy of its own build (it calls into it).
signature               db 'DEMOVT', 1, 0
SignatureLength         equ 8
; 22Eh: where the sound is, for the tests: the offsets of the card's format (FORMAT_x, valid
; while the card plays), of the DMA buffer's segment, and of the card's IRQ.
sound_format_at         dw output_format
sound_buffer_at         dw dma_segment
sound_irq_at            dw blaster_irq
