// Pictures that the host draws for people beside the adapter's own: the inspector's panel and
// the picture of the whole text memory. RGBA bytes, row-major, drawn on the CPU so that any
// presenter (an SDL texture, a canvas) can show them. Text is drawn with the adapter's own 8x16
// font, one byte a character in code page 437.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/frame.h"

// Colours that no text cell can have: the DAC's 6-bit levels become 0, 4, 8, ... 129, ... 255
// (v * 255 / 63), and neither 1 nor 128 is one of them. The overlays are drawn in these, so a
// picture's own dots and what is drawn over them can always be told apart.
inline constexpr Rgb upper_region_colour{255, 128, 0};  // what the upper region shows
inline constexpr Rgb lower_region_colour{0, 128, 255};  // what the lower region (split) shows
inline constexpr Rgb overlay_text_colour{1, 1, 1};      // labels' letters on their tab

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  RgbaImage() = default;
  RgbaImage(int w, int h, Rgb fill = {0, 0, 0});
  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p =
        &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 0xFF;
  }
  Rgb at(int x, int y) const {
    const uint8_t* p =
        &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  // The RGB bytes, for a PNG.
  std::vector<uint8_t> rgb() const;
};

// A rectangle of `c`, clipped to the image.
void fill_rect(RgbaImage& image, int x, int y, int width, int height, Rgb c);
// A frame of `thickness` dots just outside the rectangle (x, y, width, height).
void outline_rect(RgbaImage& image, int x, int y, int width, int height, int thickness, Rgb c);
// Text in the 8x16 font from (x, y), 8 dots a character; the background too unless
// `transparent`. Returns the x after the last character.
int draw_text(RgbaImage& image, int x, int y, std::string_view text, Rgb foreground, Rgb background,
              bool transparent = false);
