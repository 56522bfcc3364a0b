#include "platform/composer.h"

#include <cstring>

#include "platform/font.h"

namespace {

constexpr int cell_dots = 9;
constexpr int cells_per_line = screen_columns + 1;  // the 81st cell pans in at the right

// Where one scan line comes from.
struct LineSource {
  uint32_t row_start;   // first cell of the character row
  uint32_t glyph_line;  // scan line within the cell
  int shift_dots;       // dots dropped at the left
};

LineSource line_source(const DisplayState& s, uint32_t y) {
  const uint32_t cell_height = (s.max_scan_line & 0x1F) + 1u;
  const uint32_t row_cells = 2u * s.offset;
  const bool lower = y > s.line_compare;
  LineSource source{};
  if (lower) {
    const uint32_t t = y - (s.line_compare + 1u);
    source.row_start = (t / cell_height) * row_cells;
    source.glyph_line = t % cell_height;
  } else {
    const uint32_t t = y + (s.preset_row_scan & 0x1Fu);
    const uint32_t byte_panning = (s.preset_row_scan >> 5) & 3u;
    source.row_start = s.start_address + byte_panning + (t / cell_height) * row_cells;
    source.glyph_line = t % cell_height;
  }
  uint32_t panning = s.pel_panning & 0x0Fu;
  if (lower && (s.mode_control & 0x20) != 0) panning = 0;
  source.shift_dots = panning <= 7 ? static_cast<int>(panning) + 1 : 0;
  return source;
}

struct CellColours {
  uint8_t foreground, background;
};

CellColours cell_colours(const DisplayState& s, uint8_t attribute) {
  const bool blink_enabled = (s.mode_control & 0x08) != 0;
  const uint8_t background = blink_enabled ? (attribute >> 4) & 7 : attribute >> 4;
  const bool hidden = blink_enabled && (attribute & 0x80) != 0 && s.blink_phase >= 16;
  return {hidden ? background : static_cast<uint8_t>(attribute & 0x0F), background};
}

uint8_t glyph_bits(uint8_t character, uint32_t glyph_line) {
  return glyph_line < 16 ? font_8x16[character * 16u + glyph_line] : 0;
}

bool ninth_dot_extends(const DisplayState& s, uint8_t character) {
  return (s.mode_control & 0x04) != 0 && character >= 0xC0 && character <= 0xDF;
}

}  // namespace

void compose_reference(const DisplayState& s, const uint8_t* text_memory, Frame& frame) {
  frame.palette = s.palette;
  for (uint32_t y = 0; y < frame_height; ++y) {
    const LineSource source = line_source(s, y);
    for (uint32_t x = 0; x < frame_width; ++x) {
      uint8_t colour = 0;
      if (s.display_enabled) {
        const uint32_t run_dot = x + static_cast<uint32_t>(source.shift_dots);
        const uint32_t cell = (source.row_start + run_dot / cell_dots) % text_cells;
        const uint32_t dot = run_dot % cell_dots;
        const uint8_t character = text_memory[2 * cell];
        const CellColours colours = cell_colours(s, text_memory[2 * cell + 1]);
        const uint8_t bits = glyph_bits(character, source.glyph_line);
        bool set = false;
        if (dot < 8) {
          set = ((bits >> (7 - dot)) & 1) != 0;
        } else {
          set = ninth_dot_extends(s, character) && (bits & 1) != 0;
        }
        colour = set ? colours.foreground : colours.background;
      }
      frame.pixels[y * frame_width + x] = colour;
    }
  }
}

namespace {

// Glyph byte -> eight dots, FFh where the font has a set dot, leftmost dot first in memory.
struct DotMasks {
  uint64_t mask[256];
  constexpr DotMasks() : mask{} {
    for (int bits = 0; bits < 256; ++bits) {
      uint64_t m = 0;
      for (int dot = 0; dot < 8; ++dot) {
        if ((bits >> (7 - dot)) & 1) m |= uint64_t{0xFF} << (8 * dot);
      }
      mask[bits] = m;
    }
  }
};
constexpr DotMasks dot_masks;
constexpr uint64_t every_byte = 0x0101010101010101ull;

}  // namespace

void compose_fast(const DisplayState& s, const uint8_t* text_memory, Frame& frame) {
  frame.palette = s.palette;
  if (!s.display_enabled) {
    frame.pixels.fill(0);
    return;
  }
  // One scan line of 81 cells, plus room for the last 8-byte store.
  uint8_t run[cells_per_line * cell_dots + 8];
  for (uint32_t y = 0; y < frame_height; ++y) {
    const LineSource source = line_source(s, y);
    uint8_t* out = run;
    for (int i = 0; i < cells_per_line; ++i) {
      const uint32_t cell = (source.row_start + static_cast<uint32_t>(i)) % text_cells;
      const uint8_t character = text_memory[2 * cell];
      const CellColours colours = cell_colours(s, text_memory[2 * cell + 1]);
      const uint8_t bits = glyph_bits(character, source.glyph_line);
      const uint64_t mask = dot_masks.mask[bits];
      const uint64_t dots =
          (colours.foreground * every_byte & mask) | (colours.background * every_byte & ~mask);
      std::memcpy(out, &dots, 8);
      const bool ninth_set = ninth_dot_extends(s, character) && (bits & 1) != 0;
      out[8] = ninth_set ? colours.foreground : colours.background;
      out += cell_dots;
    }
    std::memcpy(&frame.pixels[y * frame_width], run + source.shift_dots, frame_width);
  }
}

CellView compose_cells(const DisplayState& s, const uint8_t* text_memory) {
  CellView view;
  view.palette = s.palette;
  if (!s.display_enabled) {
    view.cells.fill(ScreenCell{0x20, 0, 0});
    return view;
  }
  for (int row = 0; row < screen_rows; ++row) {
    const LineSource source = line_source(s, static_cast<uint32_t>(row * 16 + 8));
    for (int column = 0; column < screen_columns; ++column) {
      const uint32_t run_dot = static_cast<uint32_t>(column * cell_dots + 4 + source.shift_dots);
      const uint32_t cell = (source.row_start + run_dot / cell_dots) % text_cells;
      const CellColours colours = cell_colours(s, text_memory[2 * cell + 1]);
      view.cells[row * screen_columns + column] = {text_memory[2 * cell], colours.foreground,
                                                   colours.background};
    }
  }
  return view;
}
