#include "tools/sprites/sprite_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>

#include "platform/frame_hash.h"
#include "tools/sprites/fixed_math.h"

namespace {

TEST(FixedMath, SinAndCosMatchTheLibraryWellBelowAShade) {
  for (double x = -60.0; x <= 60.0; x += 0.0137) {
    EXPECT_NEAR(fixed_sin(x), std::sin(x), 1e-9) << x;
    EXPECT_NEAR(fixed_cos(x), std::cos(x), 1e-9) << x;
  }
  EXPECT_EQ(fixed_sin(0.0), 0.0);
}

TEST(ShadeRamp, RunsFromSpaceToTheDensestGlyph) {
  EXPECT_EQ(shade_for(-1.0), ' ');
  EXPECT_EQ(shade_for(0.0), ' ');
  EXPECT_EQ(shade_for(1.0), 'M');
  EXPECT_EQ(shade_for(2.0), 'M');
  EXPECT_EQ(std::set<char>(kShadeRamp.begin(), kShadeRamp.end()).size(), 19u);
  // Brighter never gives a sparser glyph.
  size_t previous = 0;
  for (int i = 0; i <= 1000; ++i) {
    const size_t index = kShadeRamp.find(shade_for(i / 1000.0));
    EXPECT_GE(index, previous) << i;
    previous = index;
  }
}

// Counts the cells that change from one frame to the next.
int changed_cells(const SpriteFrame& a, const SpriteFrame& b) {
  int changed = 0;
  for (int r = 0; r < kSpriteRows; ++r)
    for (int c = 0; c < kSpriteColumns; ++c) changed += a[r][c] != b[r][c];
  return changed;
}

// The lowest row (0-17, above the floor) where the ball leaves a mark, or -1.
int lowest_ball_row(const SpriteFrame& frame) {
  for (int r = 17; r >= 0; --r)
    if (frame[r].find_first_not_of(' ') != std::string::npos) return r;
  return -1;
}

TEST(Sheets, FitTheAssetBankAndMoveSmoothly) {
  struct Case {
    const char* name;
    SpriteSheet sheet;
    int frames;
    int most_changed_cells;  // between neighbouring frames
  };
  const Case cases[] = {
      {"ball", render_bouncing_ball(), kBallFrames, 200},  // fast at the bounce
      {"tower", render_twisted_tower(), kTowerFrames, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sheet_problem(c.sheet, c.frames), std::nullopt);
    // Every motion comes to rest at the two ends of the sheet, where the playback turns, so a
    // frame may repeat there; anywhere else a repeat is a stall.
    for (size_t f = 1; f < c.sheet.size(); ++f) {
      const int changed = changed_cells(c.sheet[f - 1], c.sheet[f]);
      const bool near_an_end = f < c.sheet.size() / 10 || f > c.sheet.size() * 9 / 10;
      if (!near_an_end) {
        EXPECT_GT(changed, 0) << "frame " << f << " repeats the one before";
      }
      EXPECT_LE(changed, c.most_changed_cells) << "jump into frame " << f;
    }
    EXPECT_NE(c.sheet.front(), c.sheet.back());
  }
}

TEST(Sheets, TheBallFliesHighAtTheEndsAndLandsInTheMiddle) {
  const SpriteSheet ball = render_bouncing_ball();
  EXPECT_LT(lowest_ball_row(ball.front()), 10);
  EXPECT_LT(lowest_ball_row(ball.back()), 10);
  EXPECT_GE(lowest_ball_row(ball[9]), 16);
  EXPECT_EQ(ball.front()[0].find_first_not_of(' ') == std::string::npos, false);
}

// The text's FNV-1a, to pin the sheets down.
uint64_t fingerprint(const std::string& text) {
  return fnv1a(text.data(), text.size());
}

// The frames depend only on IEEE arithmetic, so they are the same on every machine; a change
// here means the models changed (then update the values) or some arithmetic no longer rounds
// the same way (a libm call or a fused multiply-add crept in).
TEST(Sheets, AreTheSameOnEveryMachine) {
  EXPECT_EQ(fingerprint(format_sheet(render_bouncing_ball(), "a")), 0x3e846f1224241276ull);
  EXPECT_EQ(fingerprint(format_sheet(render_twisted_tower(), "b")), 0xdd8d485a342ca1d4ull);
}

TEST(SheetProblem, RejectsForeignCharactersAndADenseBackground) {
  SpriteSheet sheet(1);
  for (std::string& row : sheet[0]) row = std::string(kSpriteColumns, ' ');
  EXPECT_EQ(sheet_problem(sheet, 1), std::nullopt);
  EXPECT_NE(sheet_problem(sheet, 2), std::nullopt);
  SpriteSheet foreign = sheet;
  foreign[0][3][4] = '$';
  EXPECT_NE(sheet_problem(foreign, 1)->find("'$'"), std::string::npos);
  SpriteSheet dense = sheet;
  for (int r = 0; r < 11; ++r) dense[0][r] = std::string(kSpriteColumns, '.');
  EXPECT_NE(sheet_problem(dense, 1)->find("more frequent than space"), std::string::npos);
  SpriteSheet short_row = sheet;
  short_row[0][5].pop_back();
  EXPECT_NE(sheet_problem(short_row, 1), std::nullopt);
}

TEST(SheetFormat, FramesAreNumberedAndFenced) {
  SpriteSheet sheet(2);
  for (SpriteFrame& frame : sheet)
    for (std::string& row : frame) row = std::string(kSpriteColumns, ' ');
  sheet[1][19][19] = 'M';
  std::istringstream text(format_sheet(sheet, "test sheet"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u + 2u * 21u);
  EXPECT_EQ(lines[0], "# test sheet");
  EXPECT_EQ(lines[1][0], '#');
  EXPECT_EQ(lines[2], "frame 0");
  EXPECT_EQ(lines[3], "|" + std::string(20, ' ') + "|");
  EXPECT_EQ(lines[23], "frame 1");
  EXPECT_EQ(lines.back(), "|" + std::string(19, ' ') + "M|");
}

}  // namespace
