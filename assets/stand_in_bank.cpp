// Stand-in bank until the builder lands: zero blocks, a track of one palette divisor.
#include "assets/bank.h"

#include <array>

const uint8_t asset_bank_a[asset_bank_a_size] = {};
const uint8_t asset_bank_b[asset_bank_b_size] = {};
namespace {
constexpr std::array<uint8_t, music_segment_size> make_track() {
  std::array<uint8_t, music_segment_size> t{};
  for (size_t i = 0; i < music_track_size; i += 2) {
    t[i] = 2711 & 0xFF;
    t[i + 1] = 2711 >> 8;
  }
  return t;
}
constexpr auto track = make_track();
}  // namespace
const uint8_t music_segment[music_segment_size] = {};
const uint8_t* const logo_panel_table[8] = {};
const uint8_t* const glyph_table[30] = {};
const uint8_t glyph_widths[30] = {};
const uint8_t fade_table[15] = {};
const uint8_t pan_sequence[5] = {};
const char scroll_text[48] = {};
const int16_t wave_table[512] = {};
const AssetBlock asset_blocks[7] = {};
