// VGA register operations: one per register or register field, each an exact sequence of port
// accesses. Each writes the register's index before its data, caches nothing, keeps the bits it
// does not own by re-reading the register, and starts every Attribute Controller access with a
// read of Input Status #1 (3DAh); every attribute index has bit 5 set to keep the display on.
#pragma once

#include <cstdint>

// Memory map (Graphics Controller 06h bits 2-3): 1 = A0000h 64 KiB, 2 = B0000h, 3 = B8000h,
// anything else A0000h 128 KiB.
void vga_map_memory(uint8_t type);
// CRTC Start Address, in cells: low byte (0Dh) first, then high (0Ch).
void vga_set_start_address(uint16_t cell);
// Returns when the display of the next frame begins: waits for the vertical retrace, then for
// the end of the blanking.
void vga_wait_retrace();

// CRTC Offset (13h) = cells / 2: rows of that many cells (an odd count acts as the even below).
void vga_set_line_width(uint8_t cells);
// Attribute Horizontal PEL Panning (13h), written unmasked.
void vga_set_pixel_panning(uint8_t value);
// Attribute Mode Control (10h) bit 5: the lower part of a split screen ignores the panning.
void vga_lock_panning_above_split();
// CRTC Preset Row Scan (08h) = line mod 16; byte panning and bit 7 become 0.
void vga_set_preset_row_scan(uint8_t line);
// Line compare, 0 to 511: Overflow (07h) bit 4 = bit 8, Maximum Scan Line (09h) bit 6 = 0,
// Line Compare (18h) = bits 0-7.
void vga_set_line_compare(uint16_t line);
