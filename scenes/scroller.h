// The big-font scroller of the fx scene: a message in a large font built from '_', '/' and '\'
// glides to the left through a band of 9 rows of 120 cells. Every fifth frame the band's
// characters move one cell left; the frames between are covered by pixel panning (0, 2, 4, 6,
// 8 dots). New glyphs are drawn, sheared one cell per row, into cells 80 and beyond, out of
// sight, and travel into view.
#pragma once

#include <cstdint>

#include "platform/program_api.h"

struct ScrollerVariables {
  uint16_t scroller_frame = 0;       // set to 0 by fx_enter
  int8_t scroller_columns_left = 0;  // shifts still due before the next glyph; -1 is due too
  uint16_t scroller_text_index = 0;
};
extern ScrollerVariables scroller;
void scroller_load();

// One frame of the scroller over the band whose first cell is at `band`.
void scroller_step(FarAddress band);
// Draws ch's glyph at cell 80 + j of band row j and returns its glyph index (0-29).
uint8_t scroller_draw_glyph(FarAddress band, uint8_t ch);
