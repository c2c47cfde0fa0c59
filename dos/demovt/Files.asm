; Opening and reading the music files, with the loader's one-line refusals:
;   FILE: cannot read the WHAT: REASON

file_name       dw 0            ; the file's name, zero-terminated
file_what       dw 0            ; "module" or "cue sheet"
file_handle     dw 0
file_size       dd 0

NoSuchFile      db 'No such file or directory', 0
TooManyFiles    db 'Too many open files', 0
PermissionDenied db 'Permission denied', 0
ItIsADirectory  db 'it is a directory', 0
DosError        db 'DOS error ', 0
CannotRead      db ': cannot read the ', 0
ColonSpace      db ': ', 0
Prefix          db 'DEMOVT: ', 0

; Starts a refusal line: "DEMOVT: FILE".
StartFileLine:
        mov     si, Prefix
        call    PutString
        mov     si, [file_name]
        jmp     PutString

; "DEMOVT: FILE: cannot read the WHAT: " and the program ends with the text at SI.
FailReading:
        push    si
        call    StartFileLine
        mov     si, CannotRead
        call    PutString
        mov     si, [file_what]
        call    PutString
        mov     si, ColonSpace
        call    PutString
        pop     si
        call    PutString
        jmp     FailLine

; The same with DOS's error code AX as the reason.
FailDos:
        mov     si, NoSuchFile
        cmp     ax, 2
        je      FailReading
        cmp     ax, 3
        je      FailReading
        mov     si, TooManyFiles
        cmp     ax, 4
        je      FailReading
        mov     si, PermissionDenied
        cmp     ax, 5
        je      FailReading
        push    ax
        call    StartFileLine
        mov     si, CannotRead
        call    PutString
        mov     si, [file_what]
        call    PutString
        mov     si, ColonSpace
        call    PutString
        mov     si, DosError
        call    PutString
        pop     ax
        movzx   eax, ax
        call    PutDecimal
        jmp     FailLine

; Opens [file_name] and finds its size; refuses a folder and a file DOS cannot open.
OpenMusicFile:
        mov     ax, 4300h       ; its attributes: a folder cannot be read as a file
        mov     dx, [file_name]
        int     21h
        jc      .open
        test    cl, 10h
        jz      .open
        mov     si, ItIsADirectory
        jmp     FailReading
.open:  mov     ax, 3D00h
        mov     dx, [file_name]
        int     21h
        jc      FailDos
        mov     [file_handle], ax
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        jc      FailDos
        mov     [file_size], ax
        mov     [file_size+2], dx
        mov     ax, 4200h
        xor     cx, cx
        xor     dx, dx
        int     21h
        jc      FailDos
        ret

; Reads CX bytes into DS:DX; AX: the bytes read.
ReadMusicFile:
        mov     ah, 3Fh
        mov     bx, [file_handle]
        int     21h
        jc      FailDos
        ret

CloseMusicFile:
        mov     ah, 3Eh
        mov     bx, [file_handle]
        int     21h
        ret

; Refuses a file larger than EAX bytes: "it is larger than N MiB, more than any WHAT holds".
LargerThan      db 'it is larger than ', 0
MiBMoreThanAny  db ' MiB, more than any ', 0
Holds           db ' holds', 0
RefuseLargerThan:
        cmp     [file_size], eax
        jbe     .fits
        push    eax
        call    StartFileLine
        mov     si, CannotRead
        call    PutString
        mov     si, [file_what]
        call    PutString
        mov     si, ColonSpace
        call    PutString
        mov     si, LargerThan
        call    PutString
        pop     eax
        shr     eax, 20
        call    PutDecimal
        mov     si, MiBMoreThanAny
        call    PutString
        mov     si, [file_what]
        call    PutString
        mov     si, Holds
        call    PutString
        jmp     FailLine
.fits:  ret
