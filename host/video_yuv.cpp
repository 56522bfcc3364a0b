#include "host/video_yuv.h"

#include <cstddef>

namespace {

// BT.709: Y' = 0.2126 R' + 0.7152 G' + 0.0722 B', Cb = (B' - Y') / 1.8556, Cr = (R' - Y') /
// 1.5748; scaled to 219 and 224 steps of 255, in 1/65536. The differences' weights add up to
// nothing, so that a grey has no colour.
constexpr int32_t yr = 11966, yg = 40254, yb = 4064;
constexpr int32_t ur = -6596, ug = -22189, ub = 28785;
constexpr int32_t vr = 28784, vg = -26145, vb = -2639;

int32_t red(uint32_t p) {
  return static_cast<int32_t>(p >> 16 & 0xFF);
}
int32_t green(uint32_t p) {
  return static_cast<int32_t>(p >> 8 & 0xFF);
}
int32_t blue(uint32_t p) {
  return static_cast<int32_t>(p & 0xFF);
}

// A row's Y', or its Cb and Cr too, pixel by pixel; built twice, for the processors with AVX2
// and for the others.
__attribute__((target_clones("avx2", "default"))) void convert_row(const uint32_t* pixels,
                                                                   int width, uint8_t* y,
                                                                   uint8_t* cb, uint8_t* cr) {
  for (int x = 0; x < width; ++x) {
    const int32_t r = red(pixels[x]), g = green(pixels[x]), b = blue(pixels[x]);
    y[x] = static_cast<uint8_t>(16 + ((yr * r + yg * g + yb * b + (1 << 15)) >> 16));
    if (cb == nullptr) continue;
    cb[x] = static_cast<uint8_t>(128 + ((ur * r + ug * g + ub * b + (1 << 15)) >> 16));
    cr[x] = static_cast<uint8_t>(128 + ((vr * r + vg * g + vb * b + (1 << 15)) >> 16));
  }
}

// The Cb and Cr of each 2 x 2 block of two rows, from its colours' sum (four times the mean).
__attribute__((target_clones("avx2", "default"))) void convert_blocks(const uint32_t* above,
                                                                      const uint32_t* below,
                                                                      size_t blocks, uint8_t* cb,
                                                                      uint8_t* cr) {
  for (size_t x = 0; x < blocks; ++x) {
    const uint32_t a = above[2 * x], b = above[2 * x + 1], c = below[2 * x], d = below[2 * x + 1];
    const int32_t r = red(a) + red(b) + red(c) + red(d);
    const int32_t g = green(a) + green(b) + green(c) + green(d);
    const int32_t bl = blue(a) + blue(b) + blue(c) + blue(d);
    cb[x] = static_cast<uint8_t>(128 + ((ur * r + ug * g + ub * bl + (1 << 17)) >> 18));
    cr[x] = static_cast<uint8_t>(128 + ((vr * r + vg * g + vb * bl + (1 << 17)) >> 18));
  }
}

}  // namespace

void rgb_to_bt709(const uint32_t* pixels, int width, int height, ChromaLayout chroma,
                  std::vector<uint8_t>& planes) {
  const size_t area = static_cast<size_t>(width) * height;
  const size_t chroma_area = chroma == ChromaLayout::half ? area / 4 : area;
  planes.resize(area + 2 * chroma_area);
  uint8_t* y_plane = planes.data();
  uint8_t* cb_plane = y_plane + area;
  uint8_t* cr_plane = cb_plane + chroma_area;
  const bool full = chroma == ChromaLayout::full;
  for (int row = 0; row < height; ++row) {
    const size_t at = static_cast<size_t>(row) * width;
    convert_row(pixels + at, width, y_plane + at, full ? cb_plane + at : nullptr,
                full ? cr_plane + at : nullptr);
  }
  if (full) return;
  const int blocks = width / 2;
  for (int row = 0; row < height / 2; ++row) {
    const uint32_t* above = pixels + static_cast<size_t>(2 * row) * width;
    const size_t at = static_cast<size_t>(row) * blocks;
    convert_blocks(above, above + width, blocks, cb_plane + at, cr_plane + at);
  }
}
