/* V86RUN.COM: a COM program, its bytes as DOS loads them at offset 100h of its segment. */
SECTIONS
{
  .text 0x100 : { *(.text) *(.data) }
  .bss (NOLOAD) : { *(.bss) }
  /DISCARD/ : { *(.comment) *(.note .note.*) }
}
ASSERT(. <= 0xFFF0, "V86RUN.COM and its stacks must fit in its 64 KiB")
