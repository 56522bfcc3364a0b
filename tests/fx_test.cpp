// The fx scene: the big-font scroller above the split, the wave panel below it.
#include "scenes/fx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/bank.h"
#include "scene_fixture.h"
#include "scenes/scroller.h"

namespace {

constexpr uint32_t band_cell = 0x2000;  // fx_scroller_area
constexpr uint32_t row_cells = 120;

class FxTest : public SceneTest {
 protected:
  FxTest() { fx_enter(); }
  uint8_t band_character(int row, int cell) const {
    return character(band_cell + row_cells * row + cell);
  }
  std::vector<uint8_t> band_characters() const {
    std::vector<uint8_t> result;
    for (int row = 0; row < 9; ++row) {
      for (int cell = 0; cell < 120; ++cell) result.push_back(band_character(row, cell));
    }
    return result;
  }
};

uint8_t glyph_of(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A') : 29;
}

}  // namespace

TEST_F(FxTest, EntryProgramsTheSplitScreen) {
  const DisplayState s = machine_.vga().display_state();
  EXPECT_EQ(s.offset, 60);
  EXPECT_EQ(s.line_compare, 143);
  EXPECT_EQ(s.start_address, 0x2000);
  EXPECT_EQ(s.mode_control & 0x20, 0x20);
  for (uint32_t cell = 0; cell < 3000; ++cell) {
    ASSERT_EQ(character(cell), 0x20);
    ASSERT_EQ(attribute(cell), 0x0F);
    ASSERT_EQ(character(band_cell + cell), 0x20);
    ASSERT_EQ(attribute(band_cell + cell), 0x0F);
  }
}

TEST_F(FxTest, ScrollerPansEveryFrameAndShiftsEveryFifth) {
  std::vector<uint8_t> panning;
  const PortWatch watch(machine_, [&](const PortAccess& a) {
    if (a.port == 0x3C0 && a.kind == AccessKind::out)
      panning.push_back(static_cast<uint8_t>(a.value));
  });
  std::vector<uint8_t> previous = band_characters();
  for (int frame = 0; frame < 16; ++frame) {
    scroller_step({0xA000, 0x4000});
    const std::vector<uint8_t> now = band_characters();
    EXPECT_EQ(now != previous, frame % 5 == 0) << "frame " << frame;
    previous = now;
  }
  const std::vector<uint8_t> expected = {0x33, 8,    0x33, 1,    0x33, 3,    0x33,
                                         5,    0x33, 7,    0x33, 8,    0x33, 1};
  EXPECT_EQ(std::vector<uint8_t>(panning.begin(), panning.begin() + 14), expected);
}

TEST_F(FxTest, FirstGlyphIsDrawnShearedOnTheVeryFirstCall) {
  scroller_step({0xA000, 0x4000});
  const uint8_t g = glyph_of(scroll_text[0]);
  EXPECT_EQ(scroller.scroller_columns_left, glyph_widths[g]);
  EXPECT_EQ(scroller.scroller_text_index, 1);
  for (int j = 0; j < 9; ++j) {
    for (int cell = 80; cell < 80 + j; ++cell) EXPECT_EQ(band_character(j, cell), 0x20);
    for (int k = 0; k < glyph_widths[g]; ++k) {
      ASSERT_EQ(band_character(j, 80 + j + k), glyph_table[g][k + glyph_widths[g] * j])
          << "row " << j << " column " << k;
    }
  }
}

TEST_F(FxTest, TextWrapsAfterItsNulAndOtherBytesDrawTheSpaceGlyph) {
  scroller.scroller_text_index = 47;
  scroller.scroller_columns_left = 1;
  scroller_step({0xA000, 0x4000});
  EXPECT_EQ(scroller.scroller_text_index, 0);
  EXPECT_EQ(scroller.scroller_columns_left, 10) << "the NUL draws glyph 29";
  for (uint8_t ch : {uint8_t{'a'}, uint8_t{'7'}, uint8_t{0x00}, uint8_t{0xC4}, uint8_t{' '}}) {
    EXPECT_EQ(scroller_draw_glyph({0xA000, 0x4000}, ch), 29) << int{ch};
  }
  EXPECT_EQ(scroller_draw_glyph({0xA000, 0x4000}, '.'), 26);
  EXPECT_EQ(scroller_draw_glyph({0xA000, 0x4000}, '!'), 27);
  EXPECT_EQ(scroller_draw_glyph({0xA000, 0x4000}, '?'), 28);
}

TEST_F(FxTest, WholeSceneKeepsTheRightEdgeBlankAndTheAttributes) {
  for (int frame = 0; frame <= 3000; ++frame) {
    fx_tick();
    for (int row = 0; row < 9; ++row) {
      for (int cell = 113; cell < 120; ++cell) ASSERT_EQ(band_character(row, cell), 0x20);
    }
    for (int cell = 0; cell < 80; ++cell) {
      ASSERT_EQ(character(15 * row_cells + cell), 0x20) << "text row 24 stays blank";
    }
  }
  for (uint32_t cell = 0; cell < 3000; ++cell) {
    ASSERT_EQ(attribute(cell), 0x0F);
    ASSERT_EQ(attribute(band_cell + cell), 0x0F);
  }
}

TEST_F(FxTest, WaveOffsetsAndRedrawsOfTheFirstSteps) {
  const int16_t expected_offsets[8] = {148, 148, 148, 147, 147, 147, 146, 146};
  for (int step = 0; step < 8; ++step) {
    machine_.vga().text_memory()[0] = 0xEE;  // a mark that a redraw overwrites
    wave_step();
    EXPECT_EQ(fx.wave_last_offset, expected_offsets[step]) << "step " << step;
    EXPECT_EQ(character(0) != 0xEE, step == 0 || step == 3 || step == 6) << "step " << step;
  }
  fx.wave_phase = 519;
  wave_step();
  EXPECT_EQ(fx.wave_last_offset, wave_table[7] / 2 - 30);
  EXPECT_EQ(fx.wave_last_offset, 67);
}

TEST_F(FxTest, WaveWindowEdges) {
  struct Case {
    int16_t offset;
    int first_art_column, blank_from, blank_to;  // screen columns blank_from..blank_to are spaces
  };
  for (const Case c : {Case{148, 148, 50, 79}, Case{-30, 0, 0, 29}}) {
    wave_draw({0xA000, 0}, c.offset, 0);
    for (int row = 0; row < 15; ++row) {
      for (int column = 0; column < 80; ++column) {
        const int art_column = c.offset + column;
        const bool blank = column >= c.blank_from && column <= c.blank_to;
        const uint8_t expected = blank ? 0x20 : wave_art[199 * row + art_column];
        ASSERT_EQ(character(row_cells * row + column), expected)
            << "offset " << c.offset << " row " << row << " column " << column;
      }
    }
  }
}
