// Video BIOS services (INT 10h) that the show uses.
#pragma once

#include <cstdint>

// Function 00h: mode 3 is 80x25 colour text; the screen is cleared to 20h/07h.
void bios_set_video_mode(uint8_t mode);
// Function 01h. Both 0 hides the cursor (CH = 20h, the cursor-off bit).
void bios_set_cursor_shape(uint8_t start, uint8_t end);
// Function 03h for page 0: first scan line * 256 + last scan line.
uint16_t bios_get_cursor_shape();
