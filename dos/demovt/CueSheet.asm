; Loads MUSIC.CUE as the model's loader does: one entry a line, ORDER ROW OPERATION BYTE VALUE,
; lines ended by LF, CR or CR LF, "#" to the end of a line a comment, a UTF-8 byte-order mark at
; the start passed over, and the same one-line refusals: "MUSIC.CUE:LINE: what is wrong", an
; order past the module's order list included. The entries go into the resident tables sorted by order, in file order within one.

CueName         db 'MUSIC.CUE', 0
CueWhat         db 'cue sheet', 0
MaxCueBytes     equ 65520               ; one segment; the model's loader takes up to 1 MiB
MaxCueSheetBytes equ 1 << 20
NotEnoughMemory db 'not enough memory', 0
LargerThanDemovt db 'it is larger than 65520 bytes, more than DEMOVT holds', 0
TooManyEntries  db ': too many entries for DEMOVT', 0
ExpectedFive    db 'expected 5 fields (ORDER ROW OPERATION BYTE VALUE), found ', 0
OrderName       db 'ORDER ', 0
RowName         db 'ROW ', 0
ByteName        db 'BYTE ', 0
ValueName       db 'VALUE ', 0
NotANumber      db ' is not a number from 0 to ', 0
UnknownOperation db 'unknown operation ', 0
ExpectedSetOrAdd db ' (expected set or add)', 0
OrderWord       db 'order ', 0
NotInTheModule  db ' is not in the module (its order list ', 0
IsEmpty         db 'is empty)', 0
Has             db 'has ', 0
Position        db ' position', 0
Positions       db ' positions', 0
CommaZeroTo     db ', 0 to ', 0
CloseParen      db ')', 0

cue_segment     dw 0
text_end        dw 0
line_number     dd 0
line_end        dw 0
field_count     dw 0
field_start     times 5 dw 0
field_end       times 5 dw 0
entry_count     dw 0
entry_order     db 0
entry_row       db 0            ; bit 7: add

LoadCueSheet:
        mov     word [file_name], CueName
        mov     word [file_what], CueWhat
        call    OpenMusicFile
        mov     eax, MaxCueSheetBytes
        call    RefuseLargerThan
        mov     si, LargerThanDemovt
        cmp     dword [file_size], MaxCueBytes
        ja      FailReading
        mov     bx, [file_size]
        add     bx, 15
        shr     bx, 4
        jnz     .allocate
        inc     bx
.allocate:
        mov     ah, 48h
        int     21h
        mov     si, NotEnoughMemory
        jc      FailReading
        mov     [cue_segment], ax
        mov     cx, [file_size]
        mov     bx, [file_handle]
        push    ds
        mov     ds, ax
        xor     dx, dx
        mov     ah, 3Fh
        int     21h
        pop     ds
        jc      FailDos
        mov     [text_end], ax
        call    CloseMusicFile
        mov     fs, [cue_segment]

        xor     si, si
        cmp     word [text_end], 3
        jb      .line
        cmp     word [fs:0], 0BBEFh
        jne     .line
        cmp     byte [fs:2], 0BFh
        jne     .line
        mov     si, 3
.line:  cmp     si, [text_end]
        jae     .parsed
        inc     dword [line_number]
        mov     di, si
.find_end:
        cmp     di, [text_end]
        jae     .got_end
        cmp     byte [fs:di], 10
        je      .got_end
        cmp     byte [fs:di], 13
        je      .got_end
        inc     di
        jmp     .find_end
.got_end:
        mov     [line_end], di
        mov     bx, si
.find_comment:
        cmp     bx, di
        jae     .got_content
        cmp     byte [fs:bx], '#'
        je      .got_content
        inc     bx
        jmp     .find_comment
.got_content:
        call    SplitFields
        cmp     word [field_count], 0
        je      .next_line
        call    ParseEntry
.next_line:                     ; past the line's end: LF, CR, or CR LF as one
        mov     si, [line_end]
        cmp     si, [text_end]
        jae     .line
        inc     si
        cmp     byte [fs:si-1], 13
        jne     .line
        cmp     si, [text_end]
        jae     .line
        cmp     byte [fs:si], 10
        jne     .line
        inc     si
        jmp     .line
.parsed:
        call    SortEntries
        mov     ah, 49h
        mov     es, [cue_segment]
        int     21h
        push    ds
        pop     es
        ret

; The fields of the text from SI to BX, split at spaces, tabs and carriage returns: all counted,
; the first five kept.
SplitFields:
        mov     word [field_count], 0
.skip:  cmp     si, bx
        jae     .done
        mov     al, [fs:si]
        call    IsBlank
        jne     .field
        inc     si
        jmp     .skip
.field: mov     dx, si
.scan:  inc     si
        cmp     si, bx
        jae     .end_field
        mov     al, [fs:si]
        call    IsBlank
        jne     .scan
.end_field:
        mov     di, [field_count]
        inc     word [field_count]
        cmp     di, 5
        jae     .skip
        shl     di, 1
        mov     [field_start+di], dx
        mov     [field_end+di], si
        jmp     .skip
.done:  ret

IsBlank:
        cmp     al, ' '
        je      .done
        cmp     al, 9
        je      .done
        cmp     al, 13
.done:  ret

; The five fields of a line as an entry, refused as the model refuses them.
ParseEntry:
        mov     si, ExpectedFive
        cmp     word [field_count], 5
        je      .five
        call    StartCueLine
        movzx   eax, word [field_count]
        call    PutDecimal
        jmp     FailLine
.five:  mov     bx, 0
        mov     si, OrderName
        mov     edx, 127
        call    NumberField
        mov     [entry_order], al
        mov     bx, 2
        mov     si, RowName
        mov     edx, 63
        call    NumberField
        mov     [entry_row], al
        mov     si, [field_start+4]
        mov     cx, [field_end+4]
        sub     cx, si
        cmp     cx, 3
        jne     .unknown
        cmp     word [fs:si], 'se'
        jne     .add
        cmp     byte [fs:si+2], 't'
        je      .operation_done
.add:   cmp     word [fs:si], 'ad'
        jne     .unknown
        cmp     byte [fs:si+2], 'd'
        jne     .unknown
        or      byte [entry_row], 80h
.operation_done:
        mov     bx, 6
        mov     si, ByteName
        mov     edx, 255
        call    NumberField
        push    ax
        mov     bx, 8
        mov     si, ValueName
        mov     edx, 255
        call    NumberField
        pop     dx
        mov     dh, al          ; DL byte, DH value
        ; The module must have the row: an order within its list (every pattern has 64 rows).
        mov     al, [entry_order]
        cmp     al, [song_length]
        jae     .not_in_module
        mov     di, [entry_count]
        shl     di, 2
        mov     al, [entry_order]
        mov     [fs:di], al
        mov     al, [entry_row]
        mov     [fs:di+1], al
        mov     [fs:di+2], dx
        inc     word [entry_count]
        ret
.unknown:
        mov     si, UnknownOperation
        call    StartCueLine
        mov     bx, 4
        call    PutQuotedField
        mov     si, ExpectedSetOrAdd
        call    PutString
        jmp     FailLine
.not_in_module:
        mov     si, OrderWord
        call    StartCueLine
        movzx   eax, byte [entry_order]
        call    PutDecimal
        mov     si, NotInTheModule
        call    PutString
        movzx   eax, byte [song_length]
        mov     si, IsEmpty
        test    eax, eax
        jz      .last_words
        mov     si, Has
        call    PutString
        call    PutDecimal
        mov     si, Position
        cmp     eax, 1
        je      .plural
        mov     si, Positions
.plural:
        call    PutString
        mov     si, CommaZeroTo
        call    PutString
        dec     eax
        call    PutDecimal
        mov     si, CloseParen
.last_words:
        call    PutString
        jmp     FailLine

; "DEMOVT: MUSIC.CUE:LINE: " and the text at SI.
StartCueLine:
        push    si
        call    StartFileLine
        mov     al, ':'
        call    PutChar
        mov     eax, [line_number]
        call    PutDecimal
        mov     si, ColonSpace
        call    PutString
        pop     si
        jmp     PutString

; Field BX/2 as a decimal number from 0 to EDX, into EAX; refused with its name at SI.
NumberField:
        push    si
        mov     si, [field_start+bx]
        mov     cx, [field_end+bx]
        sub     cx, si
        jz      .refuse
        cmp     cx, 6
        ja      .refuse
        xor     eax, eax
.digit: movzx   edi, byte [fs:si]
        sub     di, '0'
        jb      .refuse
        cmp     di, 9
        ja      .refuse
        imul    eax, eax, 10
        add     eax, edi
        inc     si
        loop    .digit
        cmp     eax, edx
        ja      .refuse
        pop     si
        ret
.refuse:
        pop     si
        push    edx
        call    StartCueLine
        call    PutQuotedField
        mov     si, NotANumber
        call    PutString
        pop     eax
        call    PutDecimal
        jmp     FailLine

; Field BX/2 in double quotes, the bytes a terminal would not show (and the backslash) as \xNN.
PutQuotedField:
        mov     al, '"'
        call    PutChar
        mov     si, [field_start+bx]
        mov     di, [field_end+bx]
.byte:  cmp     si, di
        jae     .done
        mov     al, [fs:si]
        inc     si
        cmp     al, 20h
        jb      .escape
        cmp     al, 7Fh
        je      .escape
        cmp     al, '\'
        je      .escape
        call    PutChar
        jmp     .byte
.escape:
        push    ax
        mov     al, '\'
        call    PutChar
        mov     al, 'x'
        call    PutChar
        pop     ax
        call    PutHex
        jmp     .byte
.done:  mov     al, '"'
        jmp     PutChar

; The entries, from the start of the text, into the tables: an index of 129 words by order, then
; the entries (row | add << 7, byte, value, 0), in file order within an order.
SortEntries:
        mov     di, [work_end]
        mov     ax, [entry_count]
        shl     ax, 2
        add     ax, 129 * 2
        add     ax, di
        jc      .too_many
        cmp     ax, WorkLimit
        jbe     .room
.too_many:
        mov     si, TooManyEntries
        call    StartFileLine
        call    PutString
        jmp     FailLine
.room:  lea     ax, [di-TableShift]
        mov     [cue_index], ax
        ; Entries of each order, counted in CueCounts.
        push    di
        mov     di, CueCounts
        mov     cx, 128
        xor     ax, ax
        rep     stosw
        pop     di
        xor     si, si
        mov     cx, [entry_count]
        jcxz    .counted
.count: movzx   bx, byte [fs:si]
        shl     bx, 1
        inc     word [CueCounts+bx]
        add     si, 4
        loop    .count
.counted:
        ; index[o]: where order o's entries start; CueCounts[o] becomes the next place to fill.
        lea     dx, [di+129*2]
        xor     bx, bx
.index: mov     ax, dx
        sub     ax, TableShift
        mov     [di+bx], ax
        mov     ax, [CueCounts+bx]
        mov     [CueCounts+bx], dx
        shl     ax, 2
        add     dx, ax
        add     bx, 2
        cmp     bx, 128 * 2
        jb      .index
        mov     ax, dx
        sub     ax, TableShift
        mov     [di+bx], ax
        mov     [work_end], dx
        xor     si, si
        mov     cx, [entry_count]
        jcxz    .done
.place: movzx   bx, byte [fs:si]
        shl     bx, 1
        mov     di, [CueCounts+bx]
        add     word [CueCounts+bx], 4
        mov     al, [fs:si+1]
        mov     [di], al
        mov     ax, [fs:si+2]
        mov     [di+1], ax
        mov     byte [di+3], 0
        add     si, 4
        loop    .place
.done:  ret
