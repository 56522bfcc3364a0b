#include "scenes/fx.h"

#include "assets/bank.h"
#include "display/text.h"
#include "display/vga.h"
#include "scenes/scroller.h"

namespace {
constexpr int wave_rows = 15;
constexpr int wave_columns = 80;
constexpr int art_columns = 198;
constexpr int art_line_bytes = 199;  // 198 characters and a line feed
constexpr uint16_t row_bytes = 240;
}  // namespace

FxVariables fx;

void fx_load() {
  fx = FxVariables{};
}

void fx_setup() {}

void fx_enter() {
  fx.fx_scroller_area = FarAddress{0xA000, 0x4000};
  fx.fx_wave_area = FarAddress{0xA000, 0x0000};
  vga_set_line_width(120);
  vga_set_line_compare(143);  // the split after scan line 143: nine rows above it
  vga_set_start_address(fx_start_address);
  vga_lock_panning_above_split();
  text_clear(fx.fx_scroller_area, 25, 240);
  text_clear(fx.fx_wave_area, 25, 240);
  scroller.scroller_frame = 0;
  fx.wave_phase = 144;
  fx.fx_frame = 0;
}

void fx_tick() {
  scroller_step(fx.fx_scroller_area);
  if ((fx.fx_frame & 7) == 0) wave_step();
  ++fx.fx_frame;
}

void wave_step() {
  const int16_t v = wave_table[fx.wave_phase % 512];
  const int16_t offset = static_cast<int16_t>(v / 2 - 30);
  if (offset != fx.wave_last_offset) wave_draw(fx.fx_wave_area, offset, 0);
  fx.wave_last_offset = offset;
  ++fx.wave_phase;
}

void wave_draw(FarAddress area, int16_t column_offset, int16_t row_offset) {
  for (int i = 0; i < wave_rows; ++i) {
    for (int j = 0; j < wave_columns; ++j) {
      const int c = column_offset + j;
      const int r = row_offset + i;
      const bool outside = c > art_columns - 1 || c < 0 || r > wave_rows - 1 || r < 0;
      const uint8_t character = outside ? 0x20 : wave_art[art_line_bytes * r + c];
      far_write_byte(area + static_cast<uint16_t>(row_bytes * i + 2 * j), character);
    }
  }
}
