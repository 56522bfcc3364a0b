#include "scenes/credits.h"

#include "assets/bank.h"
#include "display/vga.h"

namespace {

constexpr uint8_t window_row_bytes = 160;

// After each draw: the sprite steps on, and turns at 0 and beyond its bound, the last frame but
// one of its sheet.
void turn_sprite(int i, uint8_t bound) {
  credits.sprite_frame[i] = static_cast<uint8_t>(credits.sprite_frame[i] + credits.sprite_step[i]);
  if (credits.sprite_frame[i] > bound || credits.sprite_frame[i] == 0) {
    credits.sprite_step[i] = static_cast<int8_t>(-credits.sprite_step[i]);
  }
}

}  // namespace

CreditsVariables credits;

void credits_load() {
  credits = CreditsVariables{};
}

void credits_setup() {}

void credits_enter() {
  credits.credits_text_base = FarAddress{0xA000, 0x0000};
  credits.credits_frame = 0;
  vga_set_pixel_panning(8);  // no shift in 9-dot cells
  vga_set_start_address(0);
  vga_set_line_compare(511);  // below the last scan line: no split
  vga_set_line_width(80);
  far_copy(credits.credits_text_base, credits_page, credits_page_size);
}

void credits_tick() {
  const uint16_t c = credits.credits_frame;
  // The picture starts at scan line c of the page: row c / 16, its scan line c mod 16.
  vga_set_preset_row_scan(static_cast<uint8_t>(c & 15));
  vga_set_start_address(static_cast<uint16_t>((c >> 4) * 80));
  const PageArea* windows = credits_sprite_windows;
  if (c % 6 == 0) {
    sprite_blit(1, credits.sprite_frame[0], windows[0].left_column, windows[0].top_row,
                window_row_bytes);
    turn_sprite(0, sprite_sheet_a_frames - 2);
  }
  if (c % 4 == 0) {
    sprite_blit(2, credits.sprite_frame[1], windows[1].left_column, windows[1].top_row,
                window_row_bytes);
    turn_sprite(1, sprite_sheet_b_frames - 2);
    sprite_blit(2, credits.sprite_frame[2], windows[2].left_column, windows[2].top_row,
                window_row_bytes);
    turn_sprite(2, sprite_sheet_b_frames - 2);
  }
  ++credits.credits_frame;
}

void sprite_blit(uint8_t sheet, uint8_t frame, uint8_t column, uint8_t row, uint8_t row_bytes) {
  const uint8_t* source =
      (sheet == 1 ? sprite_sheet_a : sprite_sheet_b) + sprite_frame_size * frame;
  for (size_t o = 0; o < sprite_frame_rows; ++o) {
    for (size_t w = 0; w < sprite_frame_columns; ++w) {
      const uint16_t offset = static_cast<uint16_t>((row + o) * row_bytes + 2 * (column + w));
      far_write_byte(credits.credits_text_base + offset, source[sprite_frame_columns * o + w]);
    }
  }
}
