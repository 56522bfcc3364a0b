/* VGAINTRO.EXE: a DOS MZ executable, written whole by this script: the load addresses (AT) are the
 * offsets in the file, which is the sections' bytes in that order (objcopy -O binary).
 *
 * The file is the 32-byte MZ header and the image. DOS loads the image at a segment of its
 * choosing and starts it with CS:IP = that segment:_start and SS:SP = that segment:
 * main_stack_top; every address in the image is an offset from that segment, so no relocation
 * is needed (start.S keeps every segment register on it). In the image, in this order:
 *
 *   the code, the start-up's data      offsets below 64 KiB: IP is 16 bits
 *   the interrupt stack, the stack     below 64 KiB: SP is 16 bits (zeros in the file)
 *   the data, the asset bank with it   anywhere: reached with 32-bit offsets in flat real mode
 *   .bss                               after the image, in memory the header asks DOS for
 */

ENTRY(_start)

interrupt_stack_bytes = 1024;
main_stack_bytes = 4096;

SECTIONS
{
  /* The header is in the file, not in the image: an address of its own out of the image's way,
   * 16 bytes a paragraph. */
  .header 0x100000 : AT(0) {
    SHORT(0x5A4D)                                 /* "MZ" */
    SHORT(file_bytes % 512)                       /* bytes in the last 512-byte page; 0: all */
    SHORT((file_bytes + 511) / 512)               /* 512-byte pages, the last one perhaps part */
    SHORT(0)                                      /* relocation entries: none */
    SHORT(header_bytes / 16)                      /* header size in paragraphs */
    SHORT(0)                                      /* paragraphs needed after the image: none */
    SHORT(0)                                      /* and wanted: no more than needed */
    SHORT(0)                                      /* SS, from the load segment */
    SHORT(main_stack_top)                         /* SP */
    SHORT(0)                                      /* checksum: not checked by DOS */
    SHORT(_start)                                 /* IP */
    SHORT(0)                                      /* CS, from the load segment */
    SHORT(0x1C)                                   /* where relocations would be */
    SHORT(0)                                      /* overlay number: the main program */
    . = ALIGN(16);
  }
  header_bytes = 32;
  ASSERT(SIZEOF(.header) == header_bytes, "the MZ header is 32 bytes")

  .text 0 : AT(header_bytes) {
    *(.start)
    *(.text .text.*)
    *(.lowdata)
  }
  .data : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
  }
  .bss : {
    *(.bss .bss.*)
    *(COMMON)
  }
  . = ALIGN(16);
  interrupt_stack_bottom = .;
  . += interrupt_stack_bytes;
  interrupt_stack_top = .;
  . += main_stack_bytes;
  main_stack_top = .;

  .rodata : {
    *(.rodata .rodata.*)
  }
  image_end = .;
  file_bytes = header_bytes + image_end;

  /DISCARD/ : {
    *(.comment)
    *(.note .note.*)
    *(.eh_frame)
  }
}

ASSERT(main_stack_top <= 0x10000,
       "the code and the stacks must lie in the first 64 KiB of VGAINTRO.EXE's segment")
ASSERT(file_bytes <= 0xFFFF * 512, "VGAINTRO.EXE is too large for the MZ header")
