// Scene 0, the logo fader: eight panels, one after another, fade in through a ramp of colours
// and out again in a band of text rows 9-14. Characters are written once into a band that is
// black on black; every tenth frame only the band's attributes change.
#pragma once

#include <cstdint>

#include "platform/program_api.h"

struct LogoVariables {
  FarAddress logo_text_base{};  // set by logo_setup
  uint16_t logo_frame = 0;      // set by logo_enter
  uint8_t logo_index = 0xFF;    // no panel yet: the first advance gives 0
  uint8_t fade_step = 15;       // 15: the next fade event switches panels
};
extern LogoVariables logo;
void logo_load();

void logo_setup();
void logo_enter();
void logo_tick();
// Panel bytes 79 * i + j into the character bytes at dest + 160 * i + 2 * j, rows 0-5.
void logo_draw(const uint8_t* panel, uint16_t dest);
// The attribute into every cell of the band (rows 9-14, all 80 columns).
void logo_tint(uint8_t attribute);
