// The logo fader on a fresh machine, and the text primitives it stands on.
#include "scenes/logo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/bank.h"
#include "display/text.h"
#include "scene_fixture.h"

using TextTest = SceneTest;

TEST_F(TextTest, PrimitivesWriteExactlyTheirCells) {
  const FarAddress area{0xA000, 0x0100};
  const auto memory_snapshot = [&] {
    return std::vector<uint8_t>(memory(), memory() + text_memory_bytes);
  };
  const std::vector<uint8_t> before = memory_snapshot();
  text_clear(area, 0, 160);
  text_clear(area, 25, 0);
  text_fill(area, 'A', 0x1E, 0);
  text_put_string(area, "");
  EXPECT_EQ(memory_snapshot(), before) << "empty areas write nothing";

  text_fill(area, 0x00, 0x00, 4002);
  text_clear(area, 25, 160);
  for (uint32_t i = 0; i < 4000; ++i) {
    ASSERT_EQ(memory()[0x100 + i], i % 2 == 0 ? 0x20 : 0x0F) << "byte " << i;
  }
  EXPECT_EQ(memory()[0x100 + 4000], 0x00) << "byte 4000 is left alone";

  text_fill(area, 0x41, 0x1E, 6);
  EXPECT_EQ(std::vector<uint8_t>(memory() + 0x100, memory() + 0x108),
            (std::vector<uint8_t>{0x41, 0x1E, 0x41, 0x1E, 0x41, 0x1E, 0x20, 0x0F}));

  text_put_string(area, "abc");
  EXPECT_EQ(std::vector<uint8_t>(memory() + 0x100, memory() + 0x108),
            (std::vector<uint8_t>{0x61, 0x1E, 0x62, 0x1E, 0x63, 0x1E, 0x20, 0x0F}));
}

namespace {

constexpr uint32_t band_first_cell = 9 * 80;
constexpr uint32_t band_cells = 6 * 80;

bool in_band(uint32_t cell) {
  return cell >= band_first_cell && cell < band_first_cell + band_cells;
}

class LogoTest : public SceneTest {
 protected:
  LogoTest() {
    logo_setup();
    logo_enter();
  }
  // Every cell of the band has this attribute.
  bool band_attribute_is(uint8_t value) const {
    for (uint32_t c = band_first_cell; c < band_first_cell + band_cells; ++c) {
      if (attribute(c) != value) return false;
    }
    return true;
  }
  bool band_shows_panel(int k) const {
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 79; ++j) {
        if (character(band_first_cell + 80 * i + j) != logo_panels[474 * k + 79 * i + j])
          return false;
      }
    }
    return true;
  }
};

}  // namespace

TEST_F(LogoTest, BandAttributeFollowsTheRampAcrossOnePanel) {
  const uint8_t after_tick[16] = {0x00, 0x00, 0x01, 0x03, 0x09, 0x0B, 0x0E, 0x0F,
                                  0x0F, 0x0F, 0x0E, 0x0B, 0x09, 0x03, 0x01, 0x00};
  EXPECT_EQ(logo.logo_index, 0xFF);
  for (int t = 0; t < 160; ++t) {
    logo_tick();
    ASSERT_TRUE(band_attribute_is(after_tick[t / 10])) << "frame " << t;
    if (t == 0) {
      EXPECT_EQ(logo.logo_index, 0) << "0xFF advances to 0";
      EXPECT_TRUE(band_shows_panel(0)) << "the first tick draws panel 0, in black";
    }
  }
  logo_tick();
  EXPECT_EQ(logo.logo_index, 1);
  EXPECT_TRUE(band_shows_panel(1));
}

TEST_F(LogoTest, WholeSceneTouchesOnlyTheBandAndEndsOnPanelSevenInBlue) {
  for (uint16_t frame = 0; frame <= 1260; ++frame) {
    const bool only_counts = frame % 10 != 0;
    const std::vector<uint8_t> previous(memory(), memory() + text_memory_bytes);
    logo_tick();
    if (only_counts) {
      ASSERT_EQ(std::memcmp(previous.data(), memory(), text_memory_bytes), 0) << "frame " << frame;
    }
    for (uint32_t cell = 0; cell < 2000; ++cell) {
      const bool column_79 = cell % 80 == 79;
      if (in_band(cell) && !column_79) continue;
      ASSERT_EQ(character(cell), 0x20) << "cell " << cell << ", frame " << frame;
      if (!in_band(cell)) {
        ASSERT_EQ(attribute(cell), 0x0F) << "cell " << cell;
      }
    }
  }
  EXPECT_EQ(logo.logo_frame, 1261);
  EXPECT_EQ(logo.logo_index, 7);
  EXPECT_TRUE(band_shows_panel(7));
  EXPECT_TRUE(band_attribute_is(0x01));
}
