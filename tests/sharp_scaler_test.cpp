// The CPU enlargement of the window: sharp (a pixel whose footprint lies inside one dot is that
// dot's colour, any other a blend of the dots around it), the same whatever came before (the
// rows it keeps from the last picture), and in the surface's own pixel layout.
#include "host/sharp_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

std::unique_ptr<Frame> random_frame(std::mt19937& random) {
  auto frame = std::make_unique<Frame>();
  for (Rgb& c : frame->palette) {
    c = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
         static_cast<uint8_t>(random())};
  }
  // Dots in runs, as text gives them, so that most pixels lie inside one colour.
  for (size_t i = 0; i < frame->pixels.size(); ++i) {
    frame->pixels[i] = i % 3 == 0 ? static_cast<uint8_t>(random() % 16) : frame->pixels[i - 1];
  }
  return frame;
}

uint8_t channel(uint32_t pixel, int shift) {
  return static_cast<uint8_t>(pixel >> shift);
}

TEST(SharpScaler, SharpAtEverySizeAndLayout) {
  std::mt19937 random(5);
  const auto frame = random_frame(random);
  struct Case {
    int width, height;
    PixelLayout layout;
  };
  const Case cases[] = {{720, 540, {}}, {1280, 960, {}},  {1440, 1080, {}},
                        {533, 400, {}}, {1920, 1440, {}}, {1280, 960, {0, 8, 16, 0xFF000000u}}};
  for (const Case& c : cases) {
    SharpScaler scaler;
    scaler.resize(c.width, c.height, 8);
    std::vector<uint32_t> out(static_cast<size_t>(c.width) * c.height);
    scaler.scale(*frame, out.data(), c.width, c.layout);
    // A shown pixel blends only what lies within half an enlarged pixel of its centre: with
    // n whole copies of each dot, 1 / (2n) of a dot (and a rounding step more).
    const double reach_x = 0.5 / std::min(8, (c.width + frame_width - 1) / frame_width) + 1.0 / 256;
    const double reach_y =
        0.5 / std::min(8, (c.height + frame_height - 1) / frame_height) + 1.0 / 256;
    for (int y = 0; y < c.height; ++y) {
      const double dy = (y + 0.5) * frame_height / c.height;
      const int top = std::max(0, static_cast<int>(dy - reach_y));
      const int bottom = std::min(frame_height - 1, static_cast<int>(dy + reach_y));
      for (int x = 0; x < c.width; ++x) {
        const double dx = (x + 0.5) * frame_width / c.width;
        const int left = std::max(0, static_cast<int>(dx - reach_x));
        const int right = std::min(frame_width - 1, static_cast<int>(dx + reach_x));
        const uint32_t got = out[static_cast<size_t>(y) * c.width + x];
        ASSERT_EQ(got & c.layout.opaque, c.layout.opaque);
        // Each channel within the range of the dots in reach.
        for (const auto& [shift, pick] : {std::pair{c.layout.red_shift, &Rgb::r},
                                          {c.layout.green_shift, &Rgb::g},
                                          {c.layout.blue_shift, &Rgb::b}}) {
          int low = 255, high = 0;
          for (int sy = top; sy <= bottom; ++sy) {
            for (int sx = left; sx <= right; ++sx) {
              const int v = frame->palette[frame->pixels[sy * frame_width + sx]].*pick;
              low = std::min(low, v);
              high = std::max(high, v);
            }
          }
          ASSERT_GE(channel(got, shift), low - 1)
              << c.width << "x" << c.height << " at " << x << "," << y;
          ASSERT_LE(channel(got, shift), high)
              << c.width << "x" << c.height << " at " << x << "," << y;
          // Where all four are one dot's colour, exactly that colour: no blur inside a dot.
          if (low == high) {
            ASSERT_EQ(channel(got, shift), low);
          }
        }
      }
    }
  }
}

// Whatever the scaler keeps from the last picture, each picture is what a fresh one draws.
TEST(SharpScaler, ConsecutivePicturesEqualFreshOnes) {
  std::mt19937 random(9);
  auto frame = random_frame(random);
  SharpScaler kept;
  kept.resize(1280, 960, 8);
  std::vector<uint32_t> a(size_t{1280} * 960), b(size_t{1280} * 960);
  for (int step = 0; step < 12; ++step) {
    switch (step % 4) {
      case 0:  // some rows change
        for (int n = 0; n < 50; ++n) frame->pixels[random() % frame->pixels.size()] ^= 0x05;
        break;
      case 1:  // the palette changes
        frame->palette[random() % 16].g ^= 0x40;
        break;
      case 2:  // the whole picture scrolls a line
        std::rotate(frame->pixels.begin(), frame->pixels.begin() + frame_width,
                    frame->pixels.end());
        break;
      default:  // nothing
        break;
    }
    kept.scale(*frame, a.data(), 1280);
    SharpScaler fresh;
    fresh.resize(1280, 960, 8);
    fresh.scale(*frame, b.data(), 1280);
    ASSERT_EQ(a, b) << "step " << step;
  }
}

}  // namespace
