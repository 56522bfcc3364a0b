// The monitor's look (--look crt): scan lines with a faint gap at the line pitch, a grille at
// three pixels a triad or the monitor's own pitch, the brightness kept, a glow that reaches a few
// dots and no further, rounded corners; the same pixels for the same frame whatever came before,
// in the layout asked for; and the light the GPU path and the page multiply by is the CPU's.
#include "host/crt_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "app/loader.h"
#include "frontend_fixture.h"
#include "live/replay.h"
#include "platform/frame_hash.h"
#include "platform/machine.h"

namespace {

constexpr Rgb grey{170, 170, 170};

std::unique_ptr<Frame> flat_frame(Rgb colour) {
  auto frame = std::make_unique<Frame>();
  frame->palette[1] = colour;
  frame->pixels.fill(1);
  return frame;
}

std::vector<uint32_t> draw(CrtLook& look, const Frame& frame, const PixelLayout& layout = {}) {
  std::vector<uint32_t> out(static_cast<size_t>(look.width()) * look.height());
  look.draw(frame, out.data(), look.width(), layout);
  return out;
}

int channel(uint32_t pixel, int shift) {
  return static_cast<int>(pixel >> shift & 0xFF);
}

// The mean of a channel over a row, away from the corners.
double row_mean(const std::vector<uint32_t>& out, int width, int y, int shift) {
  const int from = width / 4, to = 3 * width / 4;
  double sum = 0;
  for (int x = from; x < to; ++x) sum += channel(out[y * width + x], shift);
  return sum / (to - from);
}

TEST(CrtLook, ScanLinesAtTheLinePitchWithTheBrightnessKept) {
  struct Case {
    int width, height;
    double darkest_to_brightest_at_most, darkest_to_brightest_at_least;
  };
  // At 2.7 rows a line the gaps show as a faint dark line; at 1.35 they have faded out, so that
  // they cannot beat with the rows.
  const Case cases[] = {{1440, 1080, 0.85, 0.6}, {2880, 2160, 0.8, 0.6}, {720, 540, 1.0, 0.9}};
  const auto frame = flat_frame(grey);
  for (const Case& c : cases) {
    CrtLook look;
    look.resize(c.width, c.height);
    const std::vector<uint32_t> out = draw(look, *frame);
    const int from = c.height / 4, to = 3 * c.height / 4;
    double total = 0, darkest = 1e9, brightest = 0;
    for (int y = from; y < to; ++y) {
      const double mean = row_mean(out, c.width, y, 8);  // green
      total += mean;
      darkest = std::min(darkest, mean);
      brightest = std::max(brightest, mean);
    }
    const double mean = total / (to - from);
    EXPECT_NEAR(mean, grey.g, grey.g * 0.08) << c.width << "x" << c.height;
    EXPECT_LE(darkest / brightest, c.darkest_to_brightest_at_most) << c.width << "x" << c.height;
    EXPECT_GE(darkest / brightest, c.darkest_to_brightest_at_least) << c.width << "x" << c.height;
  }

  // The light repeats with the lines: rows one line apart (2.7 rows) alike, rows half a line
  // apart not, over the whole height.
  CrtLook look;
  look.resize(1440, 1080);
  const std::vector<uint32_t> out = draw(look, *frame);
  int line_middles = 0;
  for (int line = 20; line < 380; ++line) {
    const auto middle = static_cast<int>((line + 0.5) * 1080 / 400);
    const auto gap = static_cast<int>((line + 1.0) * 1080 / 400);
    EXPECT_GT(row_mean(out, 1440, middle, 8), row_mean(out, 1440, gap, 8) + 8) << "line " << line;
    ++line_middles;
  }
  EXPECT_EQ(line_middles, 360);
}

TEST(CrtLook, GrilleStripesAtTheMonitorsPitchOrThreePixels) {
  struct Case {
    int width, pixels_a_triad;
  };
  // 960 triads across: at 1440 and 2880 that is finer than three pixels; at 5760, six.
  const Case cases[] = {{1440, 3}, {2880, 3}, {5760, 6}};
  const auto frame = flat_frame(grey);
  for (const Case& c : cases) {
    CrtLook look;
    look.resize(c.width, c.width * 3 / 4);
    const std::vector<uint32_t> out = draw(look, *frame);
    const int y = look.height() / 2;
    for (int x = c.width / 3; x < c.width / 3 + 4 * c.pixels_a_triad; ++x) {
      const uint32_t pixel = out[static_cast<size_t>(y) * c.width + x];
      const int stripe = x % c.pixels_a_triad * 3 / c.pixels_a_triad;
      const int shifts[3] = {16, 8, 0};
      for (int other = 0; other < 3; ++other) {
        if (other == stripe) continue;
        EXPECT_GT(channel(pixel, shifts[stripe]), channel(pixel, shifts[other]) + 20)
            << c.width << " wide, column " << x;
      }
    }
  }
}

TEST(CrtLook, GlowReachesAFewDotsAndNoFurther) {
  auto frame = std::make_unique<Frame>();
  frame->palette[15] = {255, 255, 255};
  // A bright 8 x 8 block of dots at dots (356, 196), on black.
  for (int y = 196; y < 204; ++y) {
    for (int x = 356; x < 364; ++x) frame->pixels[y * frame_width + x] = 15;
  }
  CrtLook look;
  look.resize(1440, 1080);
  const std::vector<uint32_t> out = draw(look, *frame);
  const auto at = [&](size_t dot_x, int line) {
    const int y = (2 * line + 1) * 1080 / 800;
    return channel(out[static_cast<size_t>(y) * 1440 + 2 * dot_x], 8);
  };
  EXPECT_GT(at(360, 200), 200);
  // Lit around it, the same on either side.
  for (const int away : {6, 8}) {
    EXPECT_GT(at(360 - away, 200), 3) << away << " dots to the left";
    EXPECT_NEAR(at(360 - away, 200), at(359 + away, 200), 2) << away << " dots";
    EXPECT_GT(at(360, 200 - away), 3) << away << " lines up";
  }
  // And dark far from it.
  EXPECT_EQ(at(300, 200), 0);
  EXPECT_EQ(at(360, 150), 0);
  // The sharp picture has no light beside the block at all.
  SharpScaler sharp;
  sharp.resize(1440, 1080, 8);
  std::vector<uint32_t> plain(out.size());
  sharp.scale(*frame, plain.data(), 1440);
  EXPECT_EQ(plain[size_t{540} * 1440 + 2 * size_t{350}] & 0xFFFFFF, 0u);
}

TEST(CrtLook, CornersRoundedAndTheLayoutKept) {
  const auto frame = flat_frame({255, 170, 85});
  CrtLook look;
  look.resize(1440, 1080);
  const PixelLayout bgr{0, 8, 16, 0xFF000000u};
  const std::vector<uint32_t> rgb_out = draw(look, *frame);
  const std::vector<uint32_t> bgr_out = draw(look, *frame, bgr);
  const CrtLight light = crt_light(1440, 1080);
  ASSERT_GT(light.corner_size, 10);
  for (const auto& [x, y] : {std::pair{0, 0}, {1439, 0}, {0, 1079}, {1439, 1079}}) {
    EXPECT_EQ(rgb_out[static_cast<size_t>(y) * 1440 + x] & 0xFFFFFF, 0u) << x << "," << y;
  }
  // Inside the corner's square but on its diagonal towards the middle: lit.
  const int inner = light.corner_size - 2;
  EXPECT_GT(channel(rgb_out[static_cast<size_t>(inner) * 1440 + inner], 16), 100);
  for (size_t i = 0; i < rgb_out.size(); i += 997) {
    const uint32_t p = rgb_out[i];
    const uint32_t q = bgr_out[i];
    ASSERT_EQ(p >> 24, 0xFFu);
    ASSERT_EQ(q >> 24, 0xFFu);
    ASSERT_EQ(channel(p, 16), channel(q, 0));
    ASSERT_EQ(channel(p, 8), channel(q, 8));
    ASSERT_EQ(channel(p, 0), channel(q, 16));
  }
  // Full light saturates, never wraps.
  const auto white = flat_frame({255, 255, 255});
  const std::vector<uint32_t> lit = draw(look, *white);
  int darkest = 255;
  for (int x = 400; x < 1000; ++x) darkest = std::min(darkest, channel(lit[540 * 1440 + x], 16));
  EXPECT_GT(darkest, 150);
}

TEST(CrtLook, TheSameFrameGivesTheSamePixelsWhateverCameBefore) {
  std::mt19937 random(7);
  std::vector<std::unique_ptr<Frame>> frames;
  for (int n = 0; n < 4; ++n) {
    auto frame = std::make_unique<Frame>();
    for (Rgb& c : frame->palette) {
      c = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
           static_cast<uint8_t>(random())};
    }
    for (size_t i = 0; i < frame->pixels.size(); ++i) {
      frame->pixels[i] = i % 5 == 0 ? static_cast<uint8_t>(random() % 16) : frame->pixels[i - 1];
    }
    frames.push_back(std::move(frame));
  }
  // A frame with a few rows changed, as consecutive pictures come.
  frames.push_back(std::make_unique<Frame>(*frames[3]));
  std::fill_n(frames[4]->pixels.begin() + size_t{100} * frame_width, 3 * frame_width, uint8_t{2});
  CrtLook kept;
  kept.resize(1280, 960);
  for (const auto& frame : frames) {
    CrtLook fresh;
    fresh.resize(1280, 960);
    ASSERT_EQ(draw(kept, *frame), draw(fresh, *frame));
  }
}

// Any size a window can take draws, opaque to the last pixel, and none at all draws nothing.
TEST(CrtLook, AnySizeAWindowCanTake) {
  std::mt19937 random(11);
  auto frame = std::make_unique<Frame>();
  for (Rgb& c : frame->palette) c = {255, 255, 255};
  for (uint8_t& dot : frame->pixels) dot = static_cast<uint8_t>(random() % 16);
  for (const auto& [width, height] : {std::pair{1, 1}, {7, 5}, {533, 400}, {3, 2000}, {2000, 3}}) {
    CrtLook look;
    look.resize(width, height);
    ASSERT_EQ(look.width(), width);
    const std::vector<uint32_t> out = draw(look, *frame);
    for (const uint32_t pixel : out) ASSERT_EQ(pixel >> 24, 0xFFu) << width << "x" << height;
  }
  CrtLook none;
  none.resize(0, 0);
  EXPECT_TRUE(draw(none, *frame).empty());
  EXPECT_TRUE(light_image(crt_light(0, 0)).empty());
}

// The renderer's light image is the light the CPU multiplies by: a flat full-light frame drawn
// on the CPU, where nothing saturates, is the sharp colour times twice the image (and the glow).
TEST(CrtLook, LightImageIsTheCpusLight) {
  const auto frame = flat_frame({100, 100, 100});
  CrtLook look;
  look.resize(1440, 1080);
  const std::vector<uint32_t> out = draw(look, *frame);
  const CrtLight light = crt_light(1440, 1080);
  const std::vector<uint8_t> image = light_image(light);
  ASSERT_EQ(image.size(), 1440u * 1080u * 4u);
  const int glow = 100 * CrtLight::glow_strength / 256;
  for (int y = 300; y < 310; ++y) {
    for (int x = 700; x < 706; ++x) {
      for (int c = 0; c < 3; ++c) {
        const uint8_t* pixel = &image[(static_cast<size_t>(y) * 1440 + x) * 4];
        const double expected = 100 * 2 * pixel[c] / 255.0 + glow;
        EXPECT_NEAR(channel(out[static_cast<size_t>(y) * 1440 + x], 16 - 8 * c), expected, 2.5)
            << x << "," << y << " channel " << c;
      }
    }
  }
}

// The page's look (web/crt_look.js) multiplies by the same light, byte for byte, worked out
// from the same parameters in JavaScript.
TEST(CrtLook, ThePagesLightIsTheWindows) {
  if (!have_tool("node")) GTEST_SKIP() << "needs node";
  const std::filesystem::path folder = scratch_folder("page-light");
  for (const auto& [width, height] : {std::pair{1440, 1080}, {1280, 960}, {533, 400}}) {
    const std::string file = (folder / "light").string();
    // The page's script as the page runs it, a classic script.
    const std::string script =
        "const fs = require('fs'); const look = require('vm').runInThisContext(fs.readFileSync('" +
        std::string(VGAINTRO_SOURCE_DIR) + "/web/crt_look.js', 'utf8') + ';vgaintroCrtLook'); " +
        "fs.writeFileSync('" + file + "', look.lightImage(" + std::to_string(width) + ", " +
        std::to_string(height) + "));";
    ASSERT_EQ(shell("node -e \"" + script + "\""), 0);
    const std::string page = read_text(file);
    const std::vector<uint8_t> window = light_image(crt_light(width, height));
    ASSERT_EQ(page.size(), window.size()) << width << "x" << height;
    size_t differing = 0;
    for (size_t i = 0; i < window.size(); ++i)
      differing += static_cast<uint8_t>(page[i]) != window[i];
    EXPECT_EQ(differing, 0u) << width << "x" << height;
  }
  std::filesystem::remove_all(folder);
}

// The look's pixels of consecutive pictures of each scene, drawn one after another by one look
// as the window draws them (so that what it keeps from the picture before is used), are the
// pixels the look has always given: no change in how it is drawn may move one. The hashes are
// FNV-1a 64 of the pixels as 32-bit words in a little-endian machine's memory.
TEST(CrtLook, ThePicturesOfTheShowAreTheLooksOwn) {
  // Passes of the logo, the fx screen (the scroller gliding, the panel swinging) and the credits
  // (scrolling), two to three apart so that consecutive pictures differ.
  static constexpr int32_t passes[] = {150, 200, 2300, 2302, 2305, 5000, 5001, 5003};
  std::vector<std::unique_ptr<Frame>> frames;
  Machine machine;
  load_intro(machine);
  for (const int32_t pass : passes) {
    replay_unheard(machine, pass);
    frames.push_back(std::make_unique<Frame>());
    machine.compose_now(*frames.back());
  }
  struct Case {
    int width, height;
    PixelLayout layout;
    uint64_t hashes[std::size(passes)];
  };
  const PixelLayout bgr{0, 8, 16, 0xFF000000u};
  // The recorder's size, the window's default, and a small odd one in another layout (fewer
  // than two rows a line, a row's bytes no multiple of a vector's).
  const Case cases[] = {
      {1440,
       1080,
       {},
       {0x15342FBFCF376F2Full, 0x1116B42E21CF4620ull, 0x1BE78661C1CEF108ull, 0x3C7F13CAD2673439ull,
        0x2C8B1756328F46BBull, 0xF21C6757B9C27BF2ull, 0x4D01811050B2786Eull,
        0x9BF0C7980BBA166Full}},
      {1280,
       960,
       {},
       {0xF24812B78A9AD9E2ull, 0x3022FBAF1269F4E0ull, 0x4B07150D81D4CC2Bull, 0x844D32CE921341F5ull,
        0xA052A4EC05B9E225ull, 0xBEEAD3EF1591F68Dull, 0xDE5E5064B688FFA8ull,
        0xC1A84F076836F1DCull}},
      {533,
       400,
       bgr,
       {0xF12EE79006F41E82ull, 0x6D5C6F4F292A2F3Aull, 0x36B8BB048F91154Bull, 0xDB75D660DB625D87ull,
        0x5A1B4B3E1F73A9ACull, 0xF994E2063E5FA98Bull, 0x093B1A55A102493Eull,
        0x86D663971D521CF8ull}},
  };
  for (const Case& c : cases) {
    CrtLook look;
    look.resize(c.width, c.height);
    for (size_t i = 0; i < frames.size(); ++i) {
      const std::vector<uint32_t> out = draw(look, *frames[i], c.layout);
      const uint64_t hash = fnv1a(out.data(), out.size() * sizeof(uint32_t));
      EXPECT_EQ(hash, c.hashes[i]) << c.width << "x" << c.height << ", pass " << passes[i];
    }
  }
}

}  // namespace
