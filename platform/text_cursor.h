// The VGA's text cursor, which the frame composition leaves out (the show hides it from its
// first pass to its end): the glyph lines from CRTC Cursor Start (0Ah, bits 0-4; bit 5 turns it
// off) to Cursor End (0Bh, bits 0-4) of the cell at Cursor Location (0Eh/0Fh, counted from the
// start of the display memory as the start address is), in the cell's foreground colour,
// blinking with the frame counter: 8 frames shown, 8 hidden.
#pragma once

#include <cstdint>

#include "platform/frame.h"

class Vga;

inline constexpr uint64_t cursor_blink_frames = 8;

// Draws the cursor into `frame` (the picture of `vga`'s 80 x 25 screen) as it shows in frame
// number `frame_number`; nothing where it is off, hidden in that frame, or not on the screen.
void draw_text_cursor(const Vga& vga, uint64_t frame_number, Frame& frame);
