// Pictures of consecutive passes of the show: the motion each scene makes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/loader.h"
#include "machine_fixture.h"
#include "platform/machine.h"
#include "png_fixture.h"

namespace {

// The pictures right after the given passes of one run.
std::map<int32_t, Frame> pictures_after(const std::set<int32_t>& passes) {
  std::map<int32_t, Frame> frames;
  Machine machine;
  const StatusChecks checks(machine, [&](Machine& m, int32_t pass) {
    if (passes.count(pass - 1) != 0) m.compose_now(frames[pass - 1]);
    if (pass > *passes.rbegin()) m.push_key(' ');
  });
  run_intro(machine);
  return frames;
}

uint8_t dot(const Frame& f, int x, int y) {
  return f.pixels[y * frame_width + x];
}

}  // namespace

TEST(Pictures, FxUpperRegionPansWhileTheLowerStaysPut) {
  // Scene 1 begins at pass 1261; its frames 1-4 pan by 2, 4, 6, 8 dots (no cell shift).
  const auto frames = pictures_after({1262, 1263, 1264, 1265});
  for (int32_t pass = 1262; pass < 1265; ++pass) {
    const Frame& a = frames.at(pass);
    const Frame& b = frames.at(pass + 1);
    for (int y = 144; y < frame_height; ++y) {
      for (int x = 0; x < frame_width; ++x) ASSERT_EQ(dot(a, x, y), dot(b, x, y)) << pass;
    }
    for (int y = 0; y < 144; ++y) {
      for (int x = 0; x + 2 < frame_width; ++x) {
        ASSERT_EQ(dot(b, x, y), dot(a, x + 2, y))
            << "pass " << pass << " line " << y << " dot " << x;
      }
    }
  }
}

TEST(Pictures, CreditsMoveUpOneScanLineAPass) {
  // Scene 2 begins at pass 4262; at its frames 1300-1302 no sprite is on screen. Blinking cells
  // change phase at most once in three frames, so one of the two pairs matches exactly.
  const int32_t first = 4262 + 1300;
  const auto frames = pictures_after({first, first + 1, first + 2});
  int exact_pairs = 0;
  for (int32_t pass = first; pass < first + 2; ++pass) {
    const Frame& a = frames.at(pass);
    const Frame& b = frames.at(pass + 1);
    bool moved_up = true;
    for (int y = 0; y + 1 < frame_height && moved_up; ++y) {
      for (int x = 0; x < frame_width; ++x) moved_up &= dot(b, x, y) == dot(a, x, y + 1);
    }
    exact_pairs += moved_up;
  }
  EXPECT_GE(exact_pairs, 1);
}

TEST(Pictures, LogoPanelZeroAtFullWhite) {
  // Panel 0 switched in at frame 0 and is bright white from frame 70 to 99.
  expect_frame_matches_fixture(pictures_after({70}).at(70), "pass_70.png");
}
