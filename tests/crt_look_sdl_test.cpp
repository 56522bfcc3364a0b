// The look through SDL's renderer (the window's GPU path), drawn here by SDL's software renderer
// into a surface: the same picture as CrtLook's on the CPU, within the rounding of 8-bit
// blending, and the window's textures as they were.
#include "host/crt_look_sdl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/loader.h"
#include "live/replay.h"
#include "platform/machine.h"

namespace {

std::unique_ptr<Frame> credits_frame() {
  auto frame = std::make_unique<Frame>();
  Machine machine;
  load_intro(machine);
  replay_unheard(machine, 6001);
  machine.compose_now(*frame);
  return frame;
}

TEST(CrtLookTextures, DrawsTheCpusLookWithBlendModes) {
  constexpr int width = 1440, height = 1080;
  const auto frame = credits_frame();
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();

  // The frame's own texture, and the sharp picture at the shown size as the window has it.
  std::vector<uint32_t> dots(frame_dots);
  for (size_t i = 0; i < dots.size(); ++i) {
    const Rgb c = frame->palette[frame->pixels[i]];
    dots[i] = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
  }
  SDL_Texture* frame_texture = SDL_CreateTexture(
      renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame_width, frame_height);
  SDL_UpdateTexture(frame_texture, nullptr, dots.data(), frame_width * 4);
  SharpScaler sharp;
  sharp.resize(width, height, 8);
  std::vector<uint32_t> sharp_pixels(static_cast<size_t>(width) * height);
  sharp.scale(*frame, sharp_pixels.data(), width);
  SDL_Texture* sharp_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STATIC, width, height);
  SDL_UpdateTexture(sharp_texture, nullptr, sharp_pixels.data(), width * 4);
  SDL_SetTextureBlendMode(sharp_texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(frame_texture, SDL_ScaleModeNearest);

  CrtLookTextures look(renderer);
  std::string error;
  const SDL_Rect area{0, 0, width, height};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  ASSERT_TRUE(look.draw(sharp_texture, nullptr, frame_texture, area, error)) << error;
  SDL_RenderPresent(renderer);

  CrtLook cpu;
  cpu.resize(width, height);
  std::vector<uint32_t> expected(static_cast<size_t>(width) * height);
  cpu.draw(*frame, expected.data(), width);

  // Pixel by pixel within a few steps on average; and the rows the picture lights (the scan
  // lines over text, not the glow alone, whose faint light the 8-bit steps round) close.
  const auto* got = static_cast<const uint32_t*>(surface->pixels);
  const int pitch = surface->pitch / 4;
  double total = 0;
  double worst_row = 0;
  int lit_rows = 0;
  for (int y = 0; y < height; ++y) {
    double row_got = 0, row_expected = 0;
    for (int x = 0; x < width; ++x) {
      const uint32_t g = got[y * pitch + x], e = expected[static_cast<size_t>(y) * width + x];
      for (const int shift : {16, 8, 0}) {
        const int a = static_cast<int>(g >> shift & 0xFF), b = static_cast<int>(e >> shift & 0xFF);
        total += std::abs(a - b);
        row_got += a;
        row_expected += b;
      }
    }
    if (row_expected < width * 3 * 20.0) continue;
    ++lit_rows;
    worst_row = std::max(worst_row, std::abs(row_got - row_expected) / row_expected);
  }
  EXPECT_LT(total / (width * height * 3.0), 3.0);
  EXPECT_GT(lit_rows, 100);
  EXPECT_LT(worst_row, 0.08);

  // The window's textures as it left them.
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetTextureBlendMode(sharp_texture, &mode);
  EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
  SDL_ScaleMode scale = SDL_ScaleModeLinear;
  SDL_GetTextureScaleMode(frame_texture, &scale);
  EXPECT_EQ(scale, SDL_ScaleModeNearest);

  SDL_DestroyTexture(sharp_texture);
  SDL_DestroyTexture(frame_texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

}  // namespace
