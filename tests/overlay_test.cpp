// The timeline's columns and passes: a click lands within one pass of the column's position,
// at any width, and the ends are the show's first and last passes.
#include "host/overlay.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Timeline, AColumnAndItsPassAgree) {
  const ShowFacts show{{{"one", 0}, {"two", 1261}, {"three", 4262}}, 7862};
  for (const int width : {240, 720, 1280, 1920}) {
    EXPECT_EQ(timeline_pass_at(0, width, show), 0) << width;
    EXPECT_EQ(timeline_pass_at(width - 1, width, show), 7862) << width;
    for (int32_t pass = 0; pass <= 7862; pass += 97) {
      const int x = timeline_x_of(pass, width, show);
      // The pass under the column of `pass` is the nearest a column can tell.
      const int32_t back = timeline_pass_at(x, width, show);
      EXPECT_LE(std::abs(back - pass), 7862 / (width - 16) + 1) << width << " " << pass;
    }
  }
}

TEST(Timeline, TimeIsThePassesAtSeventyAFrame) {
  EXPECT_EQ(pass_time_text(0), "0:00.0");
  EXPECT_EQ(pass_time_text(701), "0:10.0");  // 701 / 70.086 Hz = 10.002 s
  EXPECT_EQ(pass_time_text(7862), "1:52.1");
}

TEST(Timeline, ALabelIsWholeWordsOrShortened) {
  struct Case {
    int room;
    const char* label;
  };
  const Case cases[] = {
      {41, "Awesome vertical scrolling credits screen"},
      {40, "Awesome vertical scrolling credits"},
      {16, "Awesome vertical"},
      {15, "Awesome"},
      {7, "Awesome"},
      {6, "Aweso."},
      {3, "Aw."},
      {2, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitted_label("Awesome vertical scrolling credits screen", c.room), c.label) << c.room;
  }
}
