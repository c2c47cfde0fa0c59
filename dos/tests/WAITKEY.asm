; WAITKEY: waits for one keystroke and takes it out of the BIOS buffer. The DOSBox tests start
; the video capture, then press a key to let the batch file go on.
BITS 16
org 0x100
    xor ah, ah
    int 0x16
    mov ax, 0x4C00
    int 0x21
