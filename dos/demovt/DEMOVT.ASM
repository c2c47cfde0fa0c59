; DEMOVT, the resident module player, for DOS: a COM program that loads MUSIC.MOD and MUSIC.CUE
; from the current folder, stays resident and keeps the music's time and markers for the show,
; as the model's player does. Silent for now: module ticks come from the timer.
;
;
; Where it differs from the model's player, which loads through libxmp: it plays 4-channel
; ProTracker M.K. modules only, and says so naming itself where the model names libxmp; a module
; short by whole patterns is "damaged or incomplete" (libxmp: not a module); a cue sheet must fit
; one segment (65520 bytes; the model takes up to 1 MiB).
;
; Build: nasm -f bin -o DEMOVT.COM DEMOVT.ASM
; Every address is an offset in the state block's segment, PSP + 10h.
        cpu     386
        bits    16
        org     0

%include "StateBlock.asm"
%include "Resident.asm"
; Below: the installer, freed when the player goes resident.
%include "Install.asm"
%include "Console.asm"
%include "Files.asm"
%include "ModuleCheck.asm"
%include "CueSheet.asm"
%include "SoundBlaster.asm"

program_end:
        ; The image must end below the installer's buffers.
        times   (program_end - $$ > HeaderBuffer) * -1 db 0
