// Scene 1, the fx screen: a split screen. Above the line compare (scan lines 0-143) the
// big-font scroller pans smoothly; below it (text rows 9-24) the wave panel, an 80-column
// window onto a 198-column picture, swings sideways along a sine curve and ignores the panning.
#pragma once

#include <cstdint>

#include "platform/program_api.h"

struct FxVariables {
  FarAddress fx_scroller_area{};  // set by fx_enter: byte 4000h, cell 2000h
  FarAddress fx_wave_area{};      // set by fx_enter: byte 0
  uint16_t fx_frame = 0;
  uint16_t wave_phase = 0;
  int16_t wave_last_offset = 0;  // not reset on entry
};
extern FxVariables fx;
void fx_load();

void fx_setup();
void fx_enter();
void fx_tick();
// Advances the wave by one step of wave_table and redraws it when its column offset changed.
void wave_step();
// 15 rows x 80 columns of wave_art from (column_offset, row_offset) into the first 80 cells of
// 15 rows of 120 cells at `area`; spaces outside the picture.
void wave_draw(FarAddress area, int16_t column_offset, int16_t row_offset);
