// The credits scene: its entry, the one-scan-line scroll, the sprites, and the show's end.
#include "scenes/credits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/loader.h"
#include "assets/bank.h"
#include "platform/mode3.h"
#include "scene_fixture.h"

namespace {

class CreditsTest : public SceneTest {
 protected:
  // A sprite's window holds this frame of its sheet.
  bool sprite_shows(const uint8_t* sheet, size_t frame, const PageArea& window) const {
    for (size_t o = 0; o < sprite_frame_rows; ++o) {
      for (size_t w = 0; w < sprite_frame_columns; ++w) {
        const auto cell = static_cast<uint32_t>(credits_page_columns * (window.top_row + o) +
                                                window.left_column + w);
        if (character(cell) != sheet[sprite_frame_size * frame + sprite_frame_columns * o + w])
          return false;
      }
    }
    return true;
  }
};

}  // namespace

TEST_F(CreditsTest, EntryProgramsTheScrollAndCopiesThePage) {
  machine_.vga().text_memory()[40129] = 0xEE;  // beyond the copy: kept
  record_ports();
  credits_enter();
  const uint8_t overflow = mode3_crtc[0x07];
  EXPECT_EQ(accesses_, (std::vector<Access>{
                           in(0x3DA, accesses_[0].value), out(0x3C0, 0x33), out(0x3C0, 0x08),
                           out(0x3D4, 0x0D), out(0x3D5, 0x00), out(0x3D4, 0x0C), out(0x3D5, 0x00),
                           out(0x3D4, 0x07), in(0x3D5, overflow), out(0x3D4, 0x07),
                           out(0x3D5, overflow | 0x10), out(0x3D4, 0x09), in(0x3D5, 0x4F),
                           out(0x3D4, 0x09), out(0x3D5, 0x0F), outw(0x3D4, 0xFF18),
                           in(0x3DA, accesses_[16].value), out(0x3D4, 0x13), out(0x3D5, 40)}));
  EXPECT_EQ(std::memcmp(memory(), credits_page, 40129), 0);
  EXPECT_EQ(memory()[40129], 0xEE);
}

TEST_F(CreditsTest, ScrollsOneScanLineAFrame) {
  credits_enter();
  for (uint16_t c = 0; c <= 3600; ++c) {
    credits_tick();
    const DisplayState s = machine_.vga().display_state();
    ASSERT_EQ(s.start_address, (c >> 4) * 80) << "frame " << c;
    ASSERT_EQ(s.preset_row_scan, c & 15) << "frame " << c;
    if (c == 3599) {
      EXPECT_EQ(s.start_address, 224 * 80);
      EXPECT_EQ(s.preset_row_scan, 15);
    }
  }
  EXPECT_EQ(machine_.vga().display_state().start_address, 18000);
  EXPECT_EQ(machine_.vga().display_state().preset_row_scan, 0);
  EXPECT_EQ(credits.credits_frame, 3601);
}

TEST_F(CreditsTest, SpritesPingPongThroughTheirFramesAndLeaveTheAttributes) {
  credits_enter();
  credits_tick();
  EXPECT_TRUE(sprite_shows(sprite_sheet_a, 0, credits_sprite_windows[0]));
  EXPECT_TRUE(sprite_shows(sprite_sheet_b, 0, credits_sprite_windows[1]));
  EXPECT_TRUE(sprite_shows(sprite_sheet_b, 75, credits_sprite_windows[2]));
  // The frames each sprite draws, over the rest of the scene.
  std::vector<int> drawn[3] = {{0}, {0}, {75}};
  for (uint16_t c = 1; c <= 3600; ++c) {
    const uint8_t next[3] = {credits.sprite_frame[0], credits.sprite_frame[1],
                             credits.sprite_frame[2]};
    credits_tick();
    if (c % 6 == 0) drawn[0].push_back(next[0]);
    if (c % 4 == 0) {
      drawn[1].push_back(next[1]);
      drawn[2].push_back(next[2]);
    }
    ASSERT_LT(credits.sprite_frame[0], sprite_sheet_a_frames);
    ASSERT_LT(credits.sprite_frame[1], sprite_sheet_b_frames);
    ASSERT_LT(credits.sprite_frame[2], sprite_sheet_b_frames);
  }
  const auto ping_pong = [](int start, int frames, size_t draws) {
    std::vector<int> result;
    int frame = start, step = 1;
    for (size_t i = 0; i < draws; ++i) {
      result.push_back(frame);
      frame += step;
      if (frame > frames - 2 || frame == 0) step = -step;
    }
    return result;
  };
  EXPECT_EQ(drawn[0], ping_pong(0, sprite_sheet_a_frames, drawn[0].size()));
  EXPECT_EQ(drawn[1], ping_pong(0, sprite_sheet_b_frames, drawn[1].size()));
  EXPECT_EQ(drawn[2], ping_pong(75, sprite_sheet_b_frames, drawn[2].size()));
  // The turns: ... 17, 18, 17 ... 1, 0, 1 ...
  EXPECT_EQ(std::vector<int>(drawn[0].begin() + 16, drawn[0].begin() + 21),
            (std::vector<int>{16, 17, 18, 17, 16}));
  EXPECT_EQ(std::vector<int>(drawn[0].begin() + 34, drawn[0].begin() + 39),
            (std::vector<int>{2, 1, 0, 1, 2}));
  EXPECT_EQ(std::vector<int>(drawn[1].begin() + 158, drawn[1].begin() + 161),
            (std::vector<int>{158, 159, 158}));
  for (uint32_t i = 1; i < 40000; i += 2) ASSERT_EQ(memory()[i], credits_page[i]) << "byte " << i;
}

TEST(CreditsShow, LastPictureIsThePageLastScreen) {
  CellView view;
  Machine machine;
  const StatusChecks checks(machine, [&](Machine& m, int32_t pass) {
    if (pass == 7863) view = m.cells_now();
  });
  EXPECT_EQ(run_intro(machine), 0);
  for (size_t row = 0; row < 25; ++row) {
    for (size_t column = 0; column < 80; ++column) {
      const uint8_t* page_cell = credits_page + 160 * (225 + row) + 2 * column;
      const ScreenCell& cell = view.cells[80 * row + column];
      ASSERT_EQ(cell.character, page_cell[0]) << "row " << row << " column " << column;
      ASSERT_EQ(cell.background, (page_cell[1] >> 4) & 7);
    }
  }
}
