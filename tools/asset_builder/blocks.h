// The seven blocks of the asset bank: which source each comes from, and how a source is compiled
// into the block's bytes with every rule of its shape, size and encoding checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/asset_builder/diagnostics.h"

enum class BlockKind {
  logo,     // logo_panels
  font,     // big_font
  wave,     // wave_art
  credits,  // credits_page
  sheet_a,  // sprite_sheet_a
  sheet_b,  // sprite_sheet_b
  track,    // music_track
};

struct BlockInfo {
  BlockKind kind;
  const char* name;         // on the command line: "logo-panels"
  const char* source_file;  // the source's file name in its folder
  const char* block_file;   // the block's file name when the bank is exported
  size_t size;              // bytes of the block
  bool from_art_folder;     // drawn by hand in assets/art; else generated into the sources folder
};

// All seven, in bank order.
const std::vector<BlockInfo>& block_infos();
const BlockInfo& block_info(BlockKind kind);
std::optional<BlockKind> block_kind_named(std::string_view name);

// Compiles a source. On success the result has exactly the block's size; on failure the
// diagnostics hold every fault found and the result is to be ignored.
std::vector<uint8_t> compile_block(BlockKind kind, std::string_view source,
                                   Diagnostics& diagnostics);

// A source of the right shape that holds nothing to see: spaces, background, one divisor. It is
// where new art starts, and what stands in for a block whose generator has not been written.
std::string blank_source(BlockKind kind);

// Big-font text as the scroller draws it: glyph after glyph, row j of every glyph shifted j cells
// to the right. The band is cut into strips of at most strip_columns columns.
std::string preview_scroll_text(const std::vector<uint8_t>& font, std::string_view text,
                                size_t strip_columns);

// The 80 columns of the wave panel that show art column offset + j in screen column j.
std::string preview_wave_window(const std::vector<uint8_t>& art, int column_offset);
