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
  const std::array<uint32_t, 16> colours = packed_palette(frame, layout);
  const bool same_palette = made_ && made_from_.palette == frame.palette && made_in_ == layout;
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

void ImageScaler::scale(const uint8_t* rgba, int image_width, int image_height, uint32_t* out,
                        int pitch, int width, int height, int max_prescale,
                        const PixelLayout& layout, bool whole) {
  const size_t row_bytes = static_cast<size_t>(image_width) * 4;
  const size_t image_bytes = row_bytes * static_cast<size_t>(image_height);
  if (image_width != image_width_ || image_height != image_height_ || width != width_ ||
      height != height_ || !(layout == layout_)) {
    image_width_ = image_width;
    image_height_ = image_height;
    width_ = width;
    height_ = height;
    layout_ = layout;
    columns_ = sharp_taps(width, image_width, max_prescale);
    rows_ = sharp_taps(height, image_height, max_prescale);
    whole = true;
  }
  if (drawn_from_.size() != image_bytes) {
    drawn_from_.assign(image_bytes, 0);
    whole = true;
  }
  // The stretch of each image row that changed since the last draw (first > last: none).
  struct Stretch {
    int first, last;
  };
  std::vector<Stretch> changed(static_cast<size_t>(image_height),
                               whole ? Stretch{0, image_width - 1} : Stretch{image_width, -1});
  const auto* now = reinterpret_cast<const uint32_t*>(rgba);
  const auto* before = reinterpret_cast<const uint32_t*>(drawn_from_.data());
  for (int y = 0; y < image_height && !whole; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(image_width);
    if (std::memcmp(now + at, before + at, row_bytes) == 0) continue;
    Stretch& c = changed[static_cast<size_t>(y)];
    c.first = 0;
    while (now[at + c.first] == before[at + c.first]) ++c.first;
    c.last = image_width - 1;
    while (now[at + c.last] == before[at + c.last]) --c.last;
    std::memcpy(&drawn_from_[at * 4], rgba + at * 4, row_bytes);
  }
  if (whole) std::memcpy(drawn_from_.data(), rgba, image_bytes);
  const auto pixel = [&](int x, int y) {
    const uint8_t* p = rgba + (static_cast<size_t>(y) * image_width + x) * 4;
    return layout.opaque | uint32_t{p[0]} << layout.red_shift |
           uint32_t{p[1]} << layout.green_shift | uint32_t{p[2]} << layout.blue_shift;
  };
  // The shown columns made from image columns first to last: the taps only move on.
  const auto shown_columns = [&](const Stretch& c, int& from, int& to) {
    from = 0;
    while (from < width && std::max(columns_[static_cast<size_t>(from)].first,
                                    columns_[static_cast<size_t>(from)].second) < c.first) {
      ++from;
    }
    to = from;
    while (to < width && columns_[static_cast<size_t>(to)].first <= c.last) ++to;
  };
  for (int y = 0; y < height; ++y) {
    const SharpTap& r = rows_[static_cast<size_t>(y)];
    Stretch c = changed[r.first];
    if (r.weight != 0) {
      c.first = std::min(c.first, changed[r.second].first);
      c.last = std::max(c.last, changed[r.second].last);
    }
    if (c.first > c.last) continue;
    int from = 0;
    int to = 0;
    shown_columns(c, from, to);
    uint32_t* line = out + static_cast<size_t>(y) * pitch;
    for (int x = from; x < to; ++x) {
      const SharpTap& t = columns_[static_cast<size_t>(x)];
      uint32_t above = pixel(t.first, r.first);
      if (t.weight != 0) above = blend(above, pixel(t.second, r.first), t.weight);
      if (r.weight != 0) {
        uint32_t below = pixel(t.first, r.second);
        if (t.weight != 0) below = blend(below, pixel(t.second, r.second), t.weight);
        above = blend(above, below, r.weight);
      }
      line[x] = above;
    }
  }
}
