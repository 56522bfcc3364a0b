#include "scenes/credits.h"

#include "assets/bank.h"
#include "display/vga.h"

namespace {

constexpr int sprite_size = 20;
constexpr uint16_t sprite_frame_bytes = 400;
constexpr uint8_t window_row_bytes = 160;

// After each draw: the sprite steps on, and turns at 0 and beyond its bound.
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
  if (c % 6 == 0) {
    sprite_blit(1, credits.sprite_frame[0], 46, 52, window_row_bytes);
    turn_sprite(0, 17);
  }
  if (c % 4 == 0) {
    sprite_blit(2, credits.sprite_frame[1], 21, 128, window_row_bytes);
    turn_sprite(1, 158);
    sprite_blit(2, credits.sprite_frame[2], 42, 128, window_row_bytes);
    turn_sprite(2, 158);
  }
  ++credits.credits_frame;
}

void sprite_blit(uint8_t sheet, uint8_t frame, uint8_t column, uint8_t row, uint8_t row_bytes) {
  const uint8_t* source =
      (sheet == 1 ? sprite_sheet_a : sprite_sheet_b) + sprite_frame_bytes * frame;
  for (int o = 0; o < sprite_size; ++o) {
    for (int w = 0; w < sprite_size; ++w) {
      const uint16_t offset = static_cast<uint16_t>((row + o) * row_bytes + 2 * (column + w));
      far_write_byte(credits.credits_text_base + offset, source[sprite_size * o + w]);
    }
  }
}
