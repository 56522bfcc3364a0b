#include "host/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace {

// p and q blended, `weight` / 256 of q, each of the four bytes on its own and rounded down as
// 8-bit filtering does.
uint32_t blend(uint32_t p, uint32_t q, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t even = ((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * weight) >> 8 & 0x00FF00FFu;
  const uint32_t odd =
      ((p >> 8 & 0x00FF00FFu) * keep + (q >> 8 & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return even | odd;
}

}  // namespace

std::vector<SharpTap> sharp_taps(int shown, int dots, int max_prescale) {
  // Whole-number enlargement to at least the shown size.
  const int copies = std::clamp((shown + dots - 1) / dots, 1, max_prescale);
  const int64_t enlarged = int64_t{dots} * copies;
  std::vector<SharpTap> taps(static_cast<size_t>(shown));
  for (int i = 0; i < shown; ++i) {
    // The pixel's centre in the enlarged picture, in 1/256 of its pixels, less half a pixel:
    // linear filtering blends the enlarged pixels to either side of it.
    const int64_t position = ((2 * i + 1) * enlarged * 256 / shown - 256) / 2;
    const int64_t left = std::max<int64_t>(position, 0) >> 8;
    const int64_t right = std::min<int64_t>(left + 1, enlarged - 1);
    SharpTap& t = taps[static_cast<size_t>(i)];
    t.first = static_cast<uint16_t>(left / copies);
    t.second = static_cast<uint16_t>(right / copies);
    t.weight = position < 0 || t.first == t.second ? 0 : static_cast<uint32_t>(position & 0xFF);
  }
  return taps;
}

void SharpScaler::resize(int width, int height, int max_prescale) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  columns_ = sharp_taps(width, frame_width, max_prescale);
  rows_ = sharp_taps(height, frame_height, max_prescale);
  wide_rows_.assign(static_cast<size_t>(width) * frame_height, 0);
  made_ = false;
}

const uint32_t* SharpScaler::widen(const Frame& frame, const PixelLayout& layout) {
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb c = frame.palette[i];
    colours[i] = layout.opaque | uint32_t{c.r} << layout.red_shift |
                 uint32_t{c.g} << layout.green_shift | uint32_t{c.b} << layout.blue_shift;
  }
  const bool same_palette =
      made_ && made_from_.palette == frame.palette && made_in_.red_shift == layout.red_shift &&
      made_in_.green_shift == layout.green_shift && made_in_.blue_shift == layout.blue_shift &&
      made_in_.opaque == layout.opaque;
  for (int y = 0; y < frame_height; ++y) {
    const uint8_t* dots = &frame.pixels[static_cast<size_t>(y) * frame_width];
    if (same_palette && std::memcmp(dots, &made_from_.pixels[static_cast<size_t>(y) * frame_width],
                                    frame_width) == 0) {
      continue;
    }
    uint32_t* wide = &wide_rows_[static_cast<size_t>(y) * width_];
    for (int x = 0; x < width_; ++x) {
      const Tap& t = columns_[static_cast<size_t>(x)];
      const uint32_t p = colours[dots[t.first] & 0x0F];
      wide[x] = t.weight == 0 ? p : blend(p, colours[dots[t.second] & 0x0F], t.weight);
    }
  }
  made_from_ = frame;
  made_in_ = layout;
  made_ = true;
  return wide_rows_.data();
}

void SharpScaler::scale(const Frame& frame, uint32_t* out, int pitch, const PixelLayout& layout) {
  widen(frame, layout);
  for (int y = 0; y < height_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    const uint32_t* above = &wide_rows_[static_cast<size_t>(t.first) * width_];
    uint32_t* line = out + static_cast<size_t>(y) * pitch;
    if (t.weight == 0) {
      std::memcpy(line, above, static_cast<size_t>(width_) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* below = &wide_rows_[static_cast<size_t>(t.second) * width_];
    for (int x = 0; x < width_; ++x)
      line[x] = above[x] == below[x] ? above[x] : blend(above[x], below[x], t.weight);
  }
}

void scale_image_sharp(const uint8_t* rgba, int image_width, int image_height, uint32_t* out,
                       int pitch, int width, int height, int max_prescale,
                       const PixelLayout& layout) {
  const std::vector<SharpTap> columns = sharp_taps(width, image_width, max_prescale);
  const std::vector<SharpTap> rows = sharp_taps(height, image_height, max_prescale);
  const auto pixel = [&](int x, int y) {
    const uint8_t* p = rgba + (static_cast<size_t>(y) * image_width + x) * 4;
    return layout.opaque | uint32_t{p[0]} << layout.red_shift |
           uint32_t{p[1]} << layout.green_shift | uint32_t{p[2]} << layout.blue_shift;
  };
  for (int y = 0; y < height; ++y) {
    const SharpTap& r = rows[static_cast<size_t>(y)];
    uint32_t* line = out + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      const SharpTap& c = columns[static_cast<size_t>(x)];
      uint32_t above = pixel(c.first, r.first);
      if (c.weight != 0) above = blend(above, pixel(c.second, r.first), c.weight);
      if (r.weight != 0) {
        uint32_t below = pixel(c.first, r.second);
        if (c.weight != 0) below = blend(below, pixel(c.second, r.second), c.weight);
        above = blend(above, below, r.weight);
      }
      line[x] = above;
    }
  }
}
