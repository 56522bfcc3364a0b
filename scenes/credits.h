// Scene 2, the credits: a page of text-mode art, 80 x 250 cells, copied into the text window
// once and scrolled up one scan line a frame with the start address and the preset row scan
// alone, with three animated 20 x 20 character sprites in blank rectangles of the page.
#pragma once

#include <cstdint>

#include "platform/program_api.h"

struct CreditsVariables {
  FarAddress credits_text_base{};  // set by credits_enter
  uint16_t credits_frame = 0;      // set by credits_enter
  uint8_t sprite_frame[3] = {0, 0, 75};
  int8_t sprite_step[3] = {1, 1, 1};
};
extern CreditsVariables credits;
void credits_load();

void credits_setup();
void credits_enter();
void credits_tick();
// Frame `frame` of sprite_sheet_a (sheet 1) or sprite_sheet_b (any other sheet) into the
// character bytes of the 20 x 20 cells from (column, row) of rows row_bytes long.
void sprite_blit(uint8_t sheet, uint8_t frame, uint8_t column, uint8_t row, uint8_t row_bytes);
