// The picture of the whole text memory (--memory-shot): the 32768 cells in rows of the row
// length the CRTC Offset register gives (2 x Offset cells), each cell 9 x 16 dots in the
// adapter's font and the frame's colours, blink as that frame shows it. Over it, outlined in
// colours no text cell can have, the part of memory each region of the screen shows: the upper
// region from the start address (with the preset row scan and the byte panning, as many lines
// as the split leaves it), and the lower region from cell 0 when a split is set, each with a
// label of its first cell and its line count. Two PNG text chunks: a title, and the registers
// in plain text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/inspector_image.h"
#include "platform/composer.h"

class Machine;

inline constexpr int memory_cell_width = 9;
inline constexpr int memory_cell_height = 16;

// One region of the screen and where in text memory its lines come from.
struct ShownRegion {
  bool lower = false;
  uint32_t first_cell =
      0;  // the first cell of the region's first row (start address + byte panning)
  uint32_t first_line = 0;  // the glyph line of that row on the region's first screen line
  int lines = 0;            // screen lines
  int dot_shift = 0;        // dots of the row's run left of the screen
};
// The upper region, then the lower one when a split is set (line compare below 399).
std::vector<ShownRegion> shown_regions(const DisplayState& state);

// A run of dots on one line of the memory picture that a region shows.
struct MemorySpan {
  int line;  // of the memory picture
  int first_dot, end_dot;
};
// Every dot of the memory picture (rows of `row_cells` cells) that `region` puts on the screen,
// as spans, in the order of the screen's lines.
std::vector<MemorySpan> region_spans(const DisplayState& state, const ShownRegion& region,
                                     uint32_t row_cells);

// The row length the memory picture uses: 2 x Offset cells, or 80 when Offset is 0 (rows of
// no cells cannot be drawn).
uint32_t memory_row_cells(const DisplayState& state);

// The memory picture of `state` and `text_memory`, with the outlines and labels.
RgbaImage draw_memory_shot(const DisplayState& state, const uint8_t* text_memory);

// The memory picture of the machine as it stands, with its registers, written into `file`
// (host/memory_shot_png.cpp; the web player has no files).
class AtomicFile;
bool write_memory_shot(AtomicFile& file, const Machine& machine, int32_t pass, std::string& error);
