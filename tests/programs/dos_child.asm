; A DOS test program for the reader's embedded programs, as an .EXE (MZ
; header): it draws stripes in mode 13h, writes RAN.TXT into the current
; folder of its drive (C:\), waits about 1.5 seconds and ends, leaving mode
; 13h on the screen, as a careless program does.
bits 16

section header start=0
        db 'MZ'
        dw file_size % 512              ; bytes in the last 512-byte page
        dw (file_size + 511) / 512      ; pages
        dw 0                            ; relocations
        dw 2                            ; header paragraphs (32 bytes)
        dw 1000h                        ; paragraphs needed past the image (64 KB)
        dw 0FFFFh                       ; paragraphs wanted
        dw 0                            ; SS, relative to the image
        dw 0FFFEh                       ; SP
        dw 0                            ; checksum
        dw start                        ; IP
        dw 0                            ; CS, relative to the image
        dw 1Ch                          ; relocation table
        dw 0                            ; overlay
        times 32 - ($ - $$) db 0

section code follows=header vstart=0
start:  push cs
        pop ds
        mov ax, 13h
        int 10h
        mov ax, 0A000h                  ; stripes: pixel n gets colour n mod 256
        mov es, ax
        xor di, di
        mov cx, 64000
.fill:  mov ax, di
        stosb
        loop .fill

        mov ah, 3Ch                     ; create RAN.TXT
        xor cx, cx
        mov dx, name
        int 21h
        jc .wait
        mov bx, ax
        mov ah, 40h
        mov cx, text_end - text
        mov dx, text
        int 21h
        mov ah, 3Eh
        int 21h

.wait:  mov ax, 40h                     ; 27 BIOS ticks: about 1.5 seconds
        mov es, ax
        mov bx, [es:6Ch]
.tick:  sti
        hlt
        mov ax, [es:6Ch]
        sub ax, bx
        cmp ax, 27
        jb .tick

        mov ax, 4C00h
        int 21h

name    db "RAN.TXT", 0
text    db "ran from drive C", 13, 10
text_end:
code_end:

file_size equ 32 + (code_end - start)
