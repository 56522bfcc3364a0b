// The asset bank: the embedded art and music blocks, in three bank segments, the layout of the
// blocks and the constant tables that lead into them. Every block is built at build time from
// its readable source in assets/ by the programs in tools/ and checked for its shape; nothing
// here is written at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// Bank segments, each a 16-byte multiple.
inline constexpr size_t asset_bank_a_size = 59456;   // E840h
inline constexpr size_t asset_bank_b_size = 64000;   // FA00h
inline constexpr size_t music_segment_size = 24592;  // 6010h

extern const uint8_t asset_bank_a[asset_bank_a_size];
extern const uint8_t asset_bank_b[asset_bank_b_size];
extern const uint8_t music_segment[music_segment_size];

// The credits page: 250 rows of 80 text cells (character, attribute), then the end-of-file mark
// 1Ah and a 128-byte SAUCE record.
inline constexpr size_t credits_page_rows = 250, credits_page_columns = 80;
inline constexpr size_t credits_page_cells_size = 2 * credits_page_rows * credits_page_columns;

// Sprite frames: 20 x 20 characters, row by row. Sheet A holds the ball's frames, sheet B the
// tower's.
inline constexpr size_t sprite_frame_rows = 20, sprite_frame_columns = 20;
inline constexpr size_t sprite_frame_size = sprite_frame_rows * sprite_frame_columns;
inline constexpr size_t sprite_sheet_a_frames = 19, sprite_sheet_b_frames = 160;

// A rectangle of the credits page, in cells.
struct PageArea {
  uint8_t top_row, left_column, height_rows, width_columns;
};
// The credits scene draws sprite 0 (sheet A) and sprites 1 and 2 (sheet B) into these windows,
// characters only; the page keeps them blank (spaces in attribute 07h), so that the sprites
// show light grey on black.
inline constexpr PageArea credits_sprite_windows[3] = {
    {52, 46, sprite_frame_rows, sprite_frame_columns},
    {128, 21, sprite_frame_rows, sprite_frame_columns},
    {128, 42, sprite_frame_rows, sprite_frame_columns},
};
// The scroll starts on an empty screen and stops on one: the page is blank there too.
inline constexpr PageArea credits_blank_screens[2] = {
    {0, 0, 25, credits_page_columns},
    {223, 0, 27, credits_page_columns},
};

// Blocks: where each lies and how large it is.
inline constexpr size_t logo_panels_offset = 0x0000, logo_panels_size = 3792;
inline constexpr size_t big_font_offset = 0x0ED0, big_font_size = 4923;
inline constexpr size_t wave_art_offset = 0x220B, wave_art_size = 2985;
inline constexpr size_t credits_page_offset = 0x2DC0, credits_page_size = 40129;
inline constexpr size_t sprite_sheet_a_offset = 0xCA81,
                        sprite_sheet_a_size = sprite_sheet_a_frames * sprite_frame_size;
inline constexpr size_t sprite_sheet_b_size = sprite_sheet_b_frames * sprite_frame_size;
// The music track: one little-endian 16-bit timer divisor a tick. The player plays entries 0 to
// music_loop_entries - 1 over and over (130.77 s); the rest is stored but never reached.
inline constexpr size_t music_track_entries = 12290;
inline constexpr size_t music_track_size = 2 * music_track_entries;
inline constexpr size_t music_loop_entries = 7836;

inline const uint8_t* const logo_panels = asset_bank_a + logo_panels_offset;
inline const uint8_t* const big_font = asset_bank_a + big_font_offset;
inline const uint8_t* const wave_art = asset_bank_a + wave_art_offset;
inline const uint8_t* const credits_page = asset_bank_a + credits_page_offset;
inline const uint8_t* const sprite_sheet_a = asset_bank_a + sprite_sheet_a_offset;
inline const uint8_t* const sprite_sheet_b = asset_bank_b;
inline const uint8_t* const music_track = music_segment;

// Pointer tables into asset_bank_a.
extern const uint8_t* const logo_panel_table[8];  // panel k: logo_panels + 474 * k
extern const uint8_t* const glyph_table[30];      // glyph g: big_font + 9 * (widths of 0..g-1)

// Constant tables and values of the initialised data.
extern const uint8_t glyph_widths[30];
extern const uint8_t fade_table[15];
extern const uint8_t pan_sequence[5];
extern const char scroll_text[48];
inline constexpr uint16_t scroll_text_last = 47;
extern const int16_t wave_table[512];
inline constexpr uint16_t fx_start_address = 0x2000;

// Every block by its file name, for exporting the bank (not used by the intro).
struct AssetBlock {
  const char* file_name;
  const uint8_t* data;
  size_t size;
};
extern const AssetBlock asset_blocks[7];
