#include "host/memory_shot.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/registers.h"

namespace {

constexpr int outline_thickness = 2;
constexpr int label_height = 18;

// The dots of a row's run left of the screen: v + 1 for a panning value v of 0-7, none for
// 8-15; in the lower region with pixel panning mode set, v counts as 0.
int dot_shift(const DisplayState& s, bool lower) {
  uint32_t panning = HorizontalPelPanning::pixel_shift.of(s.pel_panning);
  if (lower && (s.mode_control & AttributeModeControl::pixel_panning_mode) != 0) panning = 0;
  return panning <= 7 ? static_cast<int>(panning) + 1 : 0;
}

std::string hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", value & 0xFFFF);
  return text;
}

// The region's outline: the dots just outside its spans, and a tab with its label.
void outline_region(RgbaImage& image, const ShownRegion& region,
                    const std::vector<MemorySpan>& spans) {
  if (spans.empty()) return;
  const Rgb colour = region.lower ? lower_region_colour : upper_region_colour;
  std::map<int, std::vector<std::pair<int, int>>> by_line;
  for (const MemorySpan& s : spans) by_line[s.line].emplace_back(s.first_dot, s.end_dot);
  const auto inside = [&](int line, int dot) {
    const auto found = by_line.find(line);
    if (found == by_line.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [dot](const auto& span) { return dot >= span.first && dot < span.second; });
  };
  for (const MemorySpan& s : spans) {
    for (int line = s.line - outline_thickness; line <= s.line + outline_thickness; ++line) {
      if (line < 0 || line >= image.height) continue;
      for (int dot = s.first_dot - outline_thickness; dot < s.end_dot + outline_thickness; ++dot) {
        if (!inside(line, dot)) image.set(dot, line, colour);
      }
    }
  }
  // The label above the region's first dot, or below its last line when there is no room.
  const std::string label = std::string(region.lower ? "lower" : "upper") + " region: cell " +
                            hex4(region.first_cell) + ", " + std::to_string(region.lines) +
                            " lines";
  const int width = static_cast<int>(label.size()) * 8 + 4;
  int x =
      std::clamp(spans.front().first_dot - outline_thickness, 0, std::max(image.width - width, 0));
  int y = spans.front().line - outline_thickness - label_height;
  if (y < 0) {
    int last_line = 0;
    for (const MemorySpan& s : spans) last_line = std::max(last_line, s.line);
    y = last_line + outline_thickness + 1;
  }
  fill_rect(image, x, y, width, label_height, colour);
  draw_text(image, x + 2, y + 1, label, overlay_text_colour, colour, true);
}

}  // namespace

std::vector<ShownRegion> shown_regions(const DisplayState& s) {
  const int line_compare = s.line_compare;
  const uint32_t byte_panning = PresetRowScan::byte_panning.of(s.preset_row_scan);
  std::vector<ShownRegion> regions;
  regions.push_back({.lower = false,
                     .first_cell = (s.start_address + byte_panning) % text_cells,
                     .first_line = PresetRowScan::row_scan.of(s.preset_row_scan),
                     .lines = std::min(line_compare, frame_height - 1) + 1,
                     .dot_shift = dot_shift(s, false)});
  if (line_compare < frame_height - 1) {
    regions.push_back({.lower = true,
                       .first_cell = 0,
                       .first_line = 0,
                       .lines = frame_height - 1 - line_compare,
                       .dot_shift = dot_shift(s, true)});
  }
  return regions;
}

uint32_t memory_row_cells(const DisplayState& state) {
  return state.offset == 0 ? screen_columns : 2u * state.offset;
}

std::vector<MemorySpan> region_spans(const DisplayState& s, const ShownRegion& region,
                                     uint32_t row_cells) {
  const uint32_t cell_height = MaximumScanLine::maximum_scan_line.of(s.max_scan_line) + 1u;
  const uint32_t display_row_cells = 2u * s.offset;
  const int first_dot = region.dot_shift;
  const int last_dot = region.dot_shift + frame_width - 1;
  std::vector<MemorySpan> spans;
  for (int i = 0; i < region.lines; ++i) {
    const uint32_t t = region.first_line + static_cast<uint32_t>(i);
    const uint32_t glyph_line = t % cell_height;
    if (glyph_line >= memory_cell_height) continue;  // a taller cell's blank lines
    const uint32_t row_start = region.first_cell + (t / cell_height) * display_row_cells;
    for (int j = first_dot / memory_cell_width; j <= last_dot / memory_cell_width; ++j) {
      const uint32_t cell = (row_start + static_cast<uint32_t>(j)) % text_cells;
      const int from = j == first_dot / memory_cell_width ? first_dot % memory_cell_width : 0;
      const int to =
          j == last_dot / memory_cell_width ? last_dot % memory_cell_width : memory_cell_width - 1;
      const int line = static_cast<int>(cell / row_cells * memory_cell_height + glyph_line);
      const int x = static_cast<int>(cell % row_cells) * memory_cell_width;
      if (!spans.empty() && spans.back().line == line && spans.back().end_dot == x + from) {
        spans.back().end_dot = x + to + 1;
      } else {
        spans.push_back({line, x + from, x + to + 1});
      }
    }
  }
  return spans;
}

RgbaImage draw_memory_shot(const DisplayState& state, const uint8_t* text_memory) {
  const uint32_t row_cells = memory_row_cells(state);
  const uint32_t rows = (text_cells + row_cells - 1) / row_cells;
  RgbaImage image(static_cast<int>(row_cells) * memory_cell_width,
                  static_cast<int>(rows) * memory_cell_height);
  // The adapter itself draws the cells: 25 rows of 80 cells at a time, as a screen whose start
  // address is the tile's first cell, with no split, panning or preset row scan.
  DisplayState tile = state;
  tile.offset = static_cast<uint8_t>(row_cells / 2);
  tile.preset_row_scan = 0;
  tile.max_scan_line = memory_cell_height - 1;
  tile.line_compare = 0x3FF;
  tile.pel_panning = 8;
  tile.display_enabled = true;
  const auto frame = std::make_unique<Frame>();
  for (uint32_t row = 0; row < rows; row += screen_rows) {
    for (uint32_t column = 0; column < row_cells; column += screen_columns) {
      tile.start_address = static_cast<uint16_t>((row * row_cells + column) % text_cells);
      compose_fast(tile, text_memory, *frame);
      const int width = static_cast<int>(std::min<uint32_t>(screen_columns, row_cells - column)) *
                        memory_cell_width;
      const int height =
          static_cast<int>(std::min<uint32_t>(screen_rows, rows - row)) * memory_cell_height;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          image.set(static_cast<int>(column) * memory_cell_width + x,
                    static_cast<int>(row) * memory_cell_height + y,
                    frame->palette[frame->pixels[y * frame_width + x]]);
        }
      }
    }
  }
  // The last row's places after cell 32767 hold no cell.
  const uint32_t last_row_cells = text_cells - (rows - 1) * row_cells;
  fill_rect(image, static_cast<int>(last_row_cells) * memory_cell_width,
            static_cast<int>(rows - 1) * memory_cell_height,
            static_cast<int>(row_cells - last_row_cells) * memory_cell_width, memory_cell_height,
            {0, 0, 0});
  for (const ShownRegion& region : shown_regions(state)) {
    outline_region(image, region, region_spans(state, region, row_cells));
  }
  return image;
}
