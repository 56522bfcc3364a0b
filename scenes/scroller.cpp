#include "scenes/scroller.h"

#include "assets/bank.h"
#include "display/vga.h"

namespace {

constexpr int band_rows = 9;
constexpr uint16_t row_bytes = 240;  // 120-cell rows
constexpr int last_cell = 119;
constexpr uint16_t drawing_cell = 80;  // the first cell beyond the right edge

uint8_t glyph_index(uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') return static_cast<uint8_t>(ch - 'A');
  if (ch == '.') return 26;
  if (ch == '!') return 27;
  if (ch == '?') return 28;
  return 29;  // space, and every other byte
}

// Moves the band's characters one cell to the left; cell 119 keeps its character.
void shift_band(FarAddress band) {
  for (int row = 0; row < band_rows; ++row) {
    const FarAddress row_start = band + static_cast<uint16_t>(row_bytes * row);
    for (int x = 0; x < last_cell; ++x) {
      const uint8_t next = far_read_byte(row_start + static_cast<uint16_t>(2 * (x + 1)));
      far_write_byte(row_start + static_cast<uint16_t>(2 * x), next);
    }
  }
}

}  // namespace

ScrollerVariables scroller;

void scroller_load() {
  scroller = ScrollerVariables{};
}

uint8_t scroller_draw_glyph(FarAddress band, uint8_t ch) {
  const uint8_t g = glyph_index(ch);
  const uint8_t width = glyph_widths[g];
  const uint8_t* source = glyph_table[g];
  for (int j = 0; j < band_rows; ++j) {
    for (int k = 0; k < width; ++k) {
      const uint16_t offset =
          static_cast<uint16_t>(row_bytes * j + 2 * drawing_cell + 2 * j + 2 * k);
      far_write_byte(band + offset, source[k + width * j]);
    }
  }
  return g;
}

void scroller_step(FarAddress band) {
  const uint16_t c = scroller.scroller_frame % 5;
  vga_set_pixel_panning(pan_sequence[c]);
  if (c == 0) {
    shift_band(band);
    --scroller.scroller_columns_left;
    if (scroller.scroller_columns_left <= 0) {
      const uint8_t ch = static_cast<uint8_t>(scroll_text[scroller.scroller_text_index]);
      if (scroller.scroller_text_index == scroll_text_last) {
        scroller.scroller_text_index = 0;
      } else {
        ++scroller.scroller_text_index;
      }
      const uint8_t g = scroller_draw_glyph(band, ch);
      scroller.scroller_columns_left = static_cast<int8_t>(glyph_widths[g]);
    }
  }
  ++scroller.scroller_frame;
}
