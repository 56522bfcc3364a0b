// Stand-in bank until the builder lands: zero blocks, a track of one palette divisor.
#include "assets/bank.h"

#include <array>

const uint8_t asset_bank_a[asset_bank_a_size] = {};
const uint8_t asset_bank_b[asset_bank_b_size] = {};
const uint8_t music_segment[music_segment_size] = {};

const uint8_t* const logo_panel_table[8] = {asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a};
const uint8_t* const glyph_table[30] = {asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a, asset_bank_a};
const uint8_t glyph_widths[30] = {};
const uint8_t fade_table[15] = {};
const uint8_t pan_sequence[5] = {};
const char scroll_text[48] = {};
const int16_t wave_table[512] = {};
const AssetBlock asset_blocks[7] = {};
