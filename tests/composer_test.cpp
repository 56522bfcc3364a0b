// The frame composition rule: which scan lines and dots show which cell, the ninth dot, blink,
// and a whole known page against a PNG fixture.
#include "platform/composer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/font.h"
#include "platform/machine.h"
#include "png_fixture.h"

namespace {

struct Box {
  int top = -1, bottom = -1, left = -1, right = -1;  // inclusive; -1 when nothing is lit
  bool operator==(const Box&) const = default;
};
void PrintTo(const Box& b, std::ostream* os) {
  *os << "lines " << b.top << "-" << b.bottom << ", dots " << b.left << "-" << b.right;
}

// The lines and dots lit when only `marker_cell` holds a full block (DBh, bright white) and
// every other cell is a black space.
Box lit_box(const DisplayState& state, size_t marker_cell) {
  std::vector<uint8_t> memory(text_memory_bytes, 0);
  for (size_t cell = 0; cell < text_cells; ++cell) memory[2 * cell] = 0x20;
  memory[2 * marker_cell] = 0xDB;
  memory[2 * marker_cell + 1] = 0x0F;
  Frame frame;
  compose_reference(state, memory.data(), frame);
  Box box;
  for (int y = 0; y < frame_height; ++y) {
    for (int x = 0; x < frame_width; ++x) {
      if (frame.pixels[y * frame_width + x] == 0) continue;
      if (box.top < 0) box.top = y;
      box.bottom = y;
      if (box.left < 0 || x < box.left) box.left = x;
      if (x > box.right) box.right = x;
    }
  }
  return box;
}

DisplayState state(uint16_t start, uint8_t offset, uint8_t preset, uint16_t line_compare,
                   uint8_t panning, bool panning_mode) {
  DisplayState s;
  s.start_address = start;
  s.offset = offset;
  s.preset_row_scan = preset;
  s.line_compare = line_compare;
  s.pel_panning = panning;
  s.mode_control = static_cast<uint8_t>(0x0C | (panning_mode ? 0x20 : 0));
  return s;
}

}  // namespace

TEST(Composer, WhichLinesAndDotsShowACell) {
  struct Case {
    const char* name;
    DisplayState state;
    uint32_t marker;
    Box lit;
  };
  const Case cases[] = {
      {"plain: cell 0 is the top left", state(0, 40, 0, 0x3FF, 8, false), 0, {0, 15, 0, 8}},
      {"row 1 of 80-cell rows", state(0, 40, 0, 0x3FF, 8, false), 81, {16, 31, 9, 17}},
      {"cells beyond 80 are not shown", state(0, 60, 0, 0x3FF, 8, false), 100, {}},
      {"split at 143: cell 0 begins the lower region",
       state(0x2000, 60, 0, 143, 8, false),
       0,
       {144, 159, 0, 8}},
      {"split at 143: the start address begins the upper",
       state(0x2000, 60, 0, 143, 8, false),
       0x2000 + 8 * 120,
       {128, 143, 0, 8}},
      {"split at 256 begins on line 257", state(0x2000, 60, 0, 256, 8, false), 0, {257, 272, 0, 8}},
      {"no split at 511", state(0, 40, 0, 511, 8, false), 0, {0, 15, 0, 8}},
      {"no split at 511: cell 0 is not below", state(0x2000, 40, 0, 511, 8, false), 0, {}},
      {"preset row scan 15: line 0 shows the last glyph line",
       state(80, 40, 15, 0x3FF, 8, false),
       80,
       {0, 0, 0, 8}},
      {"preset row scan 15: the 26th row",
       state(80, 40, 15, 0x3FF, 8, false),
       80 + 2000,
       {385, 399, 0, 8}},
      {"preset row scan does not apply below the split",
       state(0x2000, 40, 15, 143, 8, false),
       0,
       {144, 159, 0, 8}},
      {"panning 8: no shift", state(0, 40, 0, 0x3FF, 8, false), 1, {0, 15, 9, 17}},
      {"panning 7: 8 dots", state(0, 40, 0, 0x3FF, 7, false), 1, {0, 15, 1, 9}},
      {"panning 0: 1 dot", state(0, 40, 0, 0x3FF, 0, false), 1, {0, 15, 8, 16}},
      {"panning 7: the 81st cell pans in", state(0, 60, 0, 0x3FF, 7, false), 80, {0, 15, 712, 719}},
      {"panning 3 without panning mode moves the lower region",
       state(0x2000, 60, 0, 143, 3, false),
       1,
       {144, 159, 5, 13}},
      {"panning mode: the lower region shifts one dot",
       state(0x2000, 60, 0, 143, 3, true),
       1,
       {144, 159, 8, 16}},
      {"panning mode: the same for panning 7",
       state(0x2000, 60, 0, 143, 7, true),
       1,
       {144, 159, 8, 16}},
      {"panning mode: the upper region pans",
       state(0x2000, 60, 0, 143, 7, true),
       0x2001,
       {0, 15, 1, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(lit_box(c.state, c.marker), c.lit) << c.name;
}

TEST(Composer, NinthDotRepeatsTheEighthOnlyForLineGraphics) {
  std::vector<uint8_t> memory(text_memory_bytes, 0);
  memory[0] = 0xC4;  // a box-drawing horizontal line: joins its neighbours
  memory[1] = 0x0F;
  memory[2] = 0xB2;  // dark shade, outside C0h-DFh: dot 7 is set on some lines
  memory[3] = 0x0F;
  Frame frame;
  compose_fast(DisplayState{}, memory.data(), frame);
  for (int line = 0; line < 16; ++line) {
    const bool dot7_line = (font_8x16[0xC4 * 16 + line] & 1) != 0;
    EXPECT_EQ(frame.pixels[line * frame_width + 8], dot7_line ? 15 : 0) << "line " << line;
    EXPECT_EQ(frame.pixels[line * frame_width + 17], 0) << "line " << line;
  }
}

TEST(Composer, BlinkingCellAlternatesEvery16Frames) {
  Machine machine;
  uint8_t* memory = machine.vga().text_memory();
  memory[0] = 'A';
  memory[1] = 0x9F;  // bright white on blue, blinking
  int changes = 0;
  bool previous_shown = true;
  for (int frame_number = 0; frame_number < 64; ++frame_number) {
    const DisplayState s = machine.vga().begin_retrace();
    Frame frame;
    compose_fast(s, memory, frame);
    bool any_white = false, all_blue_or_white = true;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        const uint8_t p = frame.pixels[y * frame_width + x];
        any_white |= p == 15;
        all_blue_or_white &= p == 15 || p == 1;
      }
    }
    EXPECT_TRUE(all_blue_or_white);
    EXPECT_EQ(any_white, (frame_number % 32) < 16) << "frame " << frame_number;
    if (frame_number > 0 && any_white != previous_shown) ++changes;
    previous_shown = any_white;
  }
  EXPECT_EQ(changes, 3);
}

// A page with line graphics, every foreground on every background, and a blinking cell, as the
// machine shows it after the mode set.
TEST(Composer, KnownPageMatchesItsPicture) {
  Machine machine;
  uint8_t* memory = machine.vga().text_memory();
  const char* title = "VGA text: \xC9\xCD\xCD\xBB \xC0\xC4\xC4\xD9 \xB0\xB1\xB2\xDB \x01\x02\x03";
  for (size_t i = 0; title[i] != 0; ++i) {
    memory[2 * (81 + i)] = static_cast<uint8_t>(title[i]);
    memory[2 * (81 + i) + 1] = 0x0E;
  }
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const size_t cell = 80 * (3 + bg) + 2 + 3 * fg;
      memory[2 * cell] = 'A' + static_cast<uint8_t>(fg);
      memory[2 * cell + 1] = static_cast<uint8_t>(bg << 4 | fg);
      memory[2 * cell + 2] = 0xC4;
      memory[2 * cell + 3] = static_cast<uint8_t>(bg << 4 | fg);
    }
  }
  memory[size_t{2} * (80 * 12 + 2)] = 'B';
  memory[size_t{2} * (80 * 12 + 2) + 1] = 0x9F;
  Frame frame;
  machine.compose_now(frame);

  expect_frame_matches_fixture(frame, "text_page.png");
}
