; WAITKEY: waits for one keystroke and takes it out of the BIOS buffer. The DOSBox tests start
; the video capture, then press a key to let the batch file go on. Keys already waiting (one
; the show left unread) are dropped first, so that only a new one counts.
BITS 16
org 0x100
flush:
    mov ah, 0x01
    int 0x16
    jz waitKey
    xor ah, ah
    int 0x16
    jmp flush
waitKey:
    xor ah, ah
    int 0x16
    mov ax, 0x4C00
    int 0x21
