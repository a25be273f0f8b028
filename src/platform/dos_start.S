# The start of quintaro.com. DOS loads a .COM at offset 100h of one segment,
# with CS, DS, ES and SS all set to it, and jumps to its first byte, which
# the linker script makes _start. Nothing of the C++ run time is there:
# this sets the stack, clears .bss (DOS leaves what was in the memory
# there) and calls main, whose result becomes the exit status.
        .code16gcc
        .section .text.start, "ax"
        .globl  _start
_start:
        cld                             # the compiler's code assumes it
        movl    $__stack_top, %esp      # all 32 bits: the code addresses through ESP
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorl    %eax, %eax
        rep stosb                       # ES:DI, CX bytes: .bss lies within the segment
        calll   main
        movb    $0x4c, %ah              # terminate with AL as the exit status
        int     $0x21
