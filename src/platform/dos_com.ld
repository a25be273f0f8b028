/* The memory of quintaro.com: one 64 KiB segment, with the 256-byte PSP
   below 100h, the image from there on, then .bss, then the stack, which
   grows down from the segment's top. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

/* The least stack left between .bss and the top: the deepest call chain,
   a lookup's template line and its frames, takes well under 2 KiB. */
STACK_RESERVE = 8K;
__stack_top = 0xfffc;

SECTIONS
{
  . = 0x100;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Nothing may need to run before main: there is no code that would. */
  .init_array : { __init_start = .; *(.init_array*) *(.ctors*) __init_end = .; }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}

ASSERT(__init_end == __init_start, "quintaro.com: static constructors are not run on DOS")
ASSERT(__bss_end + STACK_RESERVE <= __stack_top,
       "quintaro.com: code, data, .bss and stack do not fit one 64 KiB segment")
