; Fire: a small DOS program carried in the sample issue. The issue's name
; stands in mode 13h in front of flames that rise from its letters and from
; embers along the bottom of the screen. Any key ends it, and so does the clock after 20
; seconds, so it also ends where no key can reach it. It leaves the text
; mode behind, as a polite program does.
;
; Assembled as a .COM image (nasm -f bin). The flames are worked out in a
; 320 x 202 buffer in the 64 KB above the program (the two rows below the
; screen hold the embers) and copied to the screen at each vertical retrace:
; every pixel below row FIRETOP becomes the average of the three below it
; and the one under those, a little cooler. The letters are drawn over the
; flames after each copy.
cpu 8086
org 100h

WIDTH   equ 320
ROWS    equ 200
FIRETOP equ 24                          ; the flames never rise above this row
GLOW    equ 100                         ; the heat the letters give off
TEXTTOP equ 80                          ; first pixel row of the lettering
TEXTLEN equ 48 * WIDTH                  ; the rows that may hold letters
MASK    equ 4000h                       ; a copy of those rows, in our own segment
TICKS   equ 364                         ; 20 seconds of 18.2 Hz BIOS ticks

start:  mov ax, 13h
        int 10h

        ; The palette: black, deep red, red, orange, yellow, white.
        mov dx, 3C8h
        xor al, al
        out dx, al
        inc dx
        xor cx, cx
.pal:   mov al, cl                      ; red rises over 0..63
        cmp al, 63
        jbe .r
        mov al, 63
.r:     out dx, al
        mov al, cl                      ; green over 64..127
        sub al, 64
        jae .g1
        xor al, al
.g1:    cmp al, 63
        jbe .g
        mov al, 63
.g:     out dx, al
        mov al, cl                      ; blue over 128..191
        sub al, 128
        jae .b1
        xor al, al
.b1:    cmp al, 63
        jbe .b
        mov al, 63
.b:     out dx, al
        inc cl
        jnz .pal

        ; The lettering, drawn by the BIOS in colour 255, then kept.
        mov bp, title
        mov cx, title_end - title
        mov dx, (11 << 8) | ((40 - (title_end - title)) / 2)
        call print
        mov bp, subtitle
        mov cx, subtitle_end - subtitle
        mov dx, (14 << 8) | ((40 - (subtitle_end - subtitle)) / 2)
        call print
        push ds
        mov ax, 0A000h
        mov ds, ax
        mov si, TEXTTOP * WIDTH
        mov di, MASK
        mov cx, TEXTLEN / 2
        rep movsw
        pop ds

        ; The buffer starts cold.
        mov ax, cs
        add ax, 1000h
        mov [buffer], ax
        mov es, ax
        xor di, di
        xor ax, ax
        mov cx, (WIDTH * (ROWS + 2)) / 2
        rep stosw

        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [6Ch]
        pop ds
        mov [started], ax

frame:  mov es, [buffer]
        ; Embers along the two hidden rows: half of them glowing.
        mov di, WIDTH * ROWS
        mov cx, WIDTH * 2
.ember: mov ax, [seed]
        mov bx, 25173
        mul bx
        add ax, 13849
        mov [seed], ax
        mov al, ah
        cmp al, 128
        jae .hot
        xor al, al
        jmp .put
.hot:   or al, 80h
.put:   stosb
        loop .ember

        ; The letters heat the air above them.
        mov al, GLOW
        call letters

        ; Every pixel from the three below it and the one under those.
        push ds
        mov ds, [buffer]
        mov si, FIRETOP * WIDTH
        mov cx, WIDTH * (ROWS - FIRETOP)
        xor bh, bh
.burn:  xor ax, ax
        mov al, [si + WIDTH - 1]
        mov bl, [si + WIDTH]
        add ax, bx
        mov bl, [si + WIDTH + 1]
        add ax, bx
        mov bl, [si + 2 * WIDTH]
        add ax, bx
        shr ax, 1
        shr ax, 1
        sub ax, 2
        jae .warm
        xor ax, ax
.warm:  mov [si], al
        inc si
        loop .burn
        pop ds

        ; Shown at the vertical retrace.
        mov dx, 3DAh
.out:   in al, dx
        test al, 8
        jnz .out
.in:    in al, dx
        test al, 8
        jz .in
        push ds
        mov ax, 0A000h
        mov es, ax
        mov ds, [buffer]
        xor si, si
        xor di, di
        mov cx, WIDTH * ROWS / 2
        rep movsw
        pop ds
        mov al, 0FFh                    ; and stand white in front of the flames
        call letters

        ; A key, or 20 seconds, ends it.
        mov ah, 1
        int 16h
        jnz .key
        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [6Ch]
        pop ds
        sub ax, [started]
        cmp ax, TICKS
        jb frame
        jmp done
.key:   xor ah, ah
        int 16h

done:   mov ax, 3
        int 10h
        mov ax, 4C00h
        int 21h

; Sets the letters' pixels in the rows at ES:TEXTTOP * WIDTH to AL.
letters:
        mov si, MASK
        mov di, TEXTTOP * WIDTH
        mov cx, TEXTLEN
.pixel: cmp byte [si], 0FFh
        jne .next
        mov [es:di], al
.next:  inc si
        inc di
        loop .pixel
        ret

; Writes the CX characters at CS:BP at row DH, column DL, in colour 255.
print:  push cs
        pop es
        mov ax, 1300h
        mov bx, 00FFh
        int 10h
        ret

title   db "LANTERN QUILL GAZETTE"
title_end:
subtitle db "a DOS program in the issue"
subtitle_end:
buffer  dw 0
started dw 0
seed    dw 1234h
