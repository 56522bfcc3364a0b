#include "scenes/logo.h"

#include "assets/bank.h"
#include "display/text.h"

namespace {
constexpr uint16_t band_offset = 0x5A0;  // row 9, column 0
constexpr uint16_t band_bytes = 6 * 160;
constexpr int panel_rows = 6;
constexpr int panel_columns = 79;
constexpr uint8_t panel_count = 8;
constexpr uint8_t finished_step = 15;
}  // namespace

LogoVariables logo;

void logo_load() {
  logo = LogoVariables{};
}

void logo_setup() {
  logo.logo_text_base = FarAddress{0xA000, 0x0000};
  text_clear(logo.logo_text_base, 25, 160);
}

void logo_enter() {
  logo.logo_frame = 0;
}

void logo_tick() {
  if (logo.logo_frame % 10 == 0) {
    if (logo.fade_step == finished_step) {
      // Switch panels: black out the band first, so that the new characters land unseen.
      logo.fade_step = 0;
      logo_tint(fade_table[0]);
      ++logo.logo_index;
      if (logo.logo_index == panel_count) logo.logo_index = 0;
      logo_draw(logo_panel_table[logo.logo_index], band_offset);
    } else {
      logo_tint(fade_table[logo.fade_step]);
      ++logo.fade_step;
    }
  }
  ++logo.logo_frame;
}

void logo_draw(const uint8_t* panel, uint16_t dest) {
  for (int i = 0; i < panel_rows; ++i) {
    for (int j = 0; j < panel_columns; ++j) {
      far_write_byte(logo.logo_text_base + static_cast<uint16_t>(dest + 160 * i + 2 * j),
                     panel[panel_columns * i + j]);
    }
  }
}

void logo_tint(uint8_t attribute) {
  for (uint16_t offset = band_offset + 1; offset < band_offset + band_bytes; offset += 2) {
    far_write_byte(logo.logo_text_base + offset, attribute);
  }
}
