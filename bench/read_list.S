# The floor of a DOS lookup: a .COM that opens X8 in the current folder and
# reads it to its end with INT 21h, in reads of 32 KiB (the program's list
# block on DOS, LIST_BLOCK_SIZE in src/platform.hpp), and does nothing else.
# Built by bench/dos: as --32, then ld to a flat image at 0x100.
        .code16
        .globl  _start
_start:
        mov     $0x3d00, %ax            # open, for reading
        mov     $name, %dx
        int     $0x21
        jc      done
        mov     %ax, %bx
more:
        mov     $0x3f, %ah              # read CX bytes into DS:DX
        mov     $0x8000, %cx
        mov     $block, %dx
        int     $0x21
        jc      close
        test    %ax, %ax
        jnz     more
close:
        mov     $0x3e, %ah
        int     $0x21
done:
        mov     $0x4c00, %ax
        int     $0x21
name:
        .asciz  "X8"
        .balign 16
block:
