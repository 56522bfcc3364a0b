#include "host/inspector_image.h"

#include <algorithm>

#include "platform/font.h"

RgbaImage::RgbaImage(int w, int h, Rgb fill)
    : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
  fill_rect(*this, 0, 0, w, h, fill);
}

std::vector<uint8_t> RgbaImage::rgb() const {
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0, n = out.size() / 3; i < n; ++i) {
    out[3 * i] = rgba[4 * i];
    out[3 * i + 1] = rgba[4 * i + 1];
    out[3 * i + 2] = rgba[4 * i + 2];
  }
  return out;
}

void fill_rect(RgbaImage& image, int x, int y, int width, int height, Rgb c) {
  const int x0 = std::max(x, 0), x1 = std::min(x + width, image.width);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, image.height);
  const uint8_t dot[4] = {c.r, c.g, c.b, 0xFF};
  for (int row = y0; row < y1; ++row) {
    uint8_t* p = &image.rgba[(static_cast<size_t>(row) * static_cast<size_t>(image.width) +
                              static_cast<size_t>(x0)) *
                             4];
    for (int column = x0; column < x1; ++column, p += 4) std::copy(dot, dot + 4, p);
  }
}

void outline_rect(RgbaImage& image, int x, int y, int width, int height, int thickness, Rgb c) {
  fill_rect(image, x - thickness, y - thickness, width + 2 * thickness, thickness, c);
  fill_rect(image, x - thickness, y + height, width + 2 * thickness, thickness, c);
  fill_rect(image, x - thickness, y, thickness, height, c);
  fill_rect(image, x + width, y, thickness, height, c);
}

int draw_text(RgbaImage& image, int x, int y, std::string_view text, Rgb foreground, Rgb background,
              bool transparent) {
  for (const char ch : text) {
    const auto code = static_cast<uint8_t>(ch);
    for (int line = 0; line < 16; ++line) {
      const uint8_t bits = font_8x16[code * 16 + line];
      for (int dot = 0; dot < 8; ++dot) {
        const bool set = ((bits >> (7 - dot)) & 1) != 0;
        if (set) {
          image.set(x + dot, y + line, foreground);
        } else if (!transparent) {
          image.set(x + dot, y + line, background);
        }
      }
    }
    x += 8;
  }
  return x;
}
