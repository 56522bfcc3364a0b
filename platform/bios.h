// The PC's BIOS as far as the program meets it: the power-on setup, the video services of
// INT 10h, and the default timer handler of INT 8.
#pragma once

#include "platform/program_api.h"

class Machine;

// POST: timer channel 0 at 65536, channel 2 as the beep's square wave (control byte B6h), the
// BIOS's INT 8 handler in the vector table, and video mode 3.
void bios_power_on(Machine& machine);

// INT 10h. Functions: 00h set mode (mode 3, and mode 2 as its monochrome twin, are the modes
// modelled; any other is ignored), 01h cursor shape, 03h cursor position and shape, 0Eh
// teletype output. Others change nothing.
void bios_video_service(Machine& machine, BiosRegisters& registers);

// INT 10h function 0Eh on page 0: the character at the cursor the BIOS keeps (its attribute
// stays the cell's), the cursor one on; CR goes to the row's start, LF a row down, BS a column
// back, BEL sounds nothing here; past the last column the text wraps, and below the last row
// the page scrolls up a row, the new row blank in light grey on black. The adapter's cursor
// (CRTC 0Eh/0Fh) follows, as it does for function 02h.
void bios_teletype(Machine& machine, uint8_t character);

// The BIOS's INT 8: counts the time of day at 0040:006Ch (wrapping after 24 hours into the flag
// at 0040:0070h) and sends its end of interrupt.
void bios_timer_interrupt(Machine& machine);

// BIOS data area places used here.
inline constexpr uint32_t bda_video_mode = 0x449;
inline constexpr uint32_t bda_columns = 0x44A;
inline constexpr uint32_t bda_cursor_position = 0x450;
inline constexpr uint32_t bda_cursor_shape = 0x460;
inline constexpr uint32_t bda_crtc_port = 0x463;
inline constexpr uint32_t bda_timer_count = 0x46C;
inline constexpr uint32_t bda_timer_overflow = 0x470;
inline constexpr uint32_t bda_rows = 0x484;
inline constexpr uint32_t bda_char_height = 0x485;
