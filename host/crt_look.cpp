#include "host/crt_look.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// A line's light across its height: (1 - (d / w)^2)^2 at d lines from its middle, nothing from
// w on. With w = 0.8 two lines' light meets at 0.74 of a middle's: a faint gap.
constexpr double beam_reach_lines = 0.8;

// The integral of the profile from a line's middle to d lines from it (odd in d).
double profile_area(double d) {
  const double u = std::min(std::abs(d), beam_reach_lines) / beam_reach_lines;
  const double area = beam_reach_lines * (u - 2.0 * u * u * u / 3.0 + u * u * u * u * u / 5.0);
  return d < 0 ? -area : area;
}

// The light of shown row y of `height`: every line's profile integrated over the row's height,
// 1 where a row lies on a line's middle.
double scan_light(int y, int height) {
  const double lines_per_row = static_cast<double>(frame_height) / height;
  const double top = y * lines_per_row - 0.5;  // line k's middle lies at k
  const double bottom = top + lines_per_row;
  const int first = std::max(0, static_cast<int>(std::floor(top - beam_reach_lines)));
  const int last =
      std::min(frame_height - 1, static_cast<int>(std::ceil(bottom + beam_reach_lines)));
  double light = 0;
  for (int k = first; k <= last; ++k) light += profile_area(bottom - k) - profile_area(top - k);
  const double raw = light / lines_per_row;
  // Below two rows a line the gaps would beat with the rows: they fade out, gone at one row.
  const double depth = std::clamp(static_cast<double>(height) / frame_height - 1.0, 0.0, 1.0);
  return 1.0 - depth * (1.0 - raw);
}

// The grille: 960 triads across the picture, or one in three pixels at the least.
constexpr int grille_triads = 960;
constexpr int min_pixels_a_triad = 3;
// The light a stripe lets through of the two colours it is not, in 1/256.
constexpr uint16_t grille_other_colours = 184;

// The corners' radius: a 48th of the picture's height.
constexpr double corner_radius_per_height = 1.0 / 48;
constexpr int corner_samples = 4;  // a pixel's coverage from 4 x 4 points

// The glow's grid and its blur.
constexpr int glow_columns = frame_width / CrtLight::glow_cell_dots;
constexpr int glow_grid_rows = frame_height / CrtLight::glow_cell_lines;
static_assert(frame_width % CrtLight::glow_cell_dots == 0 &&
              frame_height % CrtLight::glow_cell_lines == 0);
// A row of the three channels' planes, side by side, as they are blurred down.
constexpr int glow_plane_row = 3 * glow_columns;
constexpr uint32_t no_light[glow_plane_row] = {};
constexpr int glow_passes_across = 2;
constexpr int glow_passes_down = 4;
// A blurred sum's scale: a cell's dots, times 4 for each pass of [1 2 1], times 256 for the
// strength.
constexpr uint32_t glow_scale = uint32_t{CrtLight::glow_cell_dots} * CrtLight::glow_cell_lines
                                << (2 * (glow_passes_across + glow_passes_down) + 8);

// Where a channel at `shift` lies among a pixel's four bytes in memory.
int byte_of(int shift) {
  return std::endian::native == std::endian::little ? shift / 8 : 3 - shift / 8;
}

bool same_layout(const PixelLayout& a, const PixelLayout& b) {
  return a.red_shift == b.red_shift && a.green_shift == b.green_shift &&
         a.blue_shift == b.blue_shift && a.opaque == b.opaque;
}

}  // namespace

CrtLight crt_light(int width, int height) {
  CrtLight light;
  if (width <= 0 || height <= 0) return light;  // nothing shown (a window made small)
  light.width = width;
  light.height = height;

  const int pitch =
      std::max(min_pixels_a_triad,
               static_cast<int>(std::lround(static_cast<double>(width) / grille_triads)));
  light.grille.resize(static_cast<size_t>(width) * 3);
  double grille_sum = 0;
  for (int x = 0; x < width; ++x) {
    const int stripe = x % pitch * 3 / pitch;
    for (int c = 0; c < 3; ++c) {
      const uint16_t through = c == stripe ? 256 : grille_other_colours;
      light.grille[static_cast<size_t>(x) * 3 + c] = through;
      grille_sum += through / 256.0;
    }
  }
  const double grille_mean = grille_sum / (3.0 * width);

  std::vector<double> scan(static_cast<size_t>(height));
  double scan_sum = 0;
  for (int y = 0; y < height; ++y) {
    scan[static_cast<size_t>(y)] = scan_light(y, height);
    scan_sum += scan[static_cast<size_t>(y)];
  }
  // A flat field keeps its brightness: the lines and the grille, with the glow's share on top.
  const double gain = (1.0 - CrtLight::glow_strength / 256.0) / (scan_sum / height * grille_mean);
  light.rows.resize(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const double row = std::floor(scan[static_cast<size_t>(y)] * gain * 128.0 + 0.5);
    light.rows[static_cast<size_t>(y)] = static_cast<uint16_t>(std::min(row, 256.0));
  }

  const double radius = std::max(2.0, height * corner_radius_per_height);
  light.corner_size = static_cast<int>(std::ceil(radius));
  light.corner.resize(static_cast<size_t>(light.corner_size) * light.corner_size);
  for (int y = 0; y < light.corner_size; ++y) {
    for (int x = 0; x < light.corner_size; ++x) {
      int inside = 0;
      for (int sy = 0; sy < corner_samples; ++sy) {
        for (int sx = 0; sx < corner_samples; ++sx) {
          const double dx = radius - (x + (sx + 0.5) / corner_samples);
          const double dy = radius - (y + (sy + 0.5) / corner_samples);
          inside += dx <= 0 || dy <= 0 || dx * dx + dy * dy <= radius * radius;
        }
      }
      light.corner[static_cast<size_t>(y) * light.corner_size + x] =
          static_cast<uint16_t>(inside * 256 / (corner_samples * corner_samples));
    }
  }
  return light;
}

namespace {

// How much of pixel (x, y) the rounded corners leave, in 1/256.
uint32_t corner_cover(const CrtLight& light, int x, int y) {
  const int cx = std::min(x, light.width - 1 - x);
  const int cy = std::min(y, light.height - 1 - y);
  if (cx >= light.corner_size || cy >= light.corner_size) return 256;
  return light.corner[static_cast<size_t>(cy) * light.corner_size + cx];
}

}  // namespace

std::vector<uint8_t> light_image(const CrtLight& light) {
  std::vector<uint8_t> image(static_cast<size_t>(light.width) * light.height * 4);
  for (int y = 0; y < light.height; ++y) {
    const uint32_t row = light.rows[static_cast<size_t>(y)];
    for (int x = 0; x < light.width; ++x) {
      uint8_t* pixel = &image[(static_cast<size_t>(y) * light.width + x) * 4];
      const uint64_t cover = corner_cover(light, x, y);
      for (int c = 0; c < 3; ++c) {
        // grille / 256 x row / 128 / 2 x cover / 256, as a byte.
        const uint64_t through =
            uint64_t{light.grille[static_cast<size_t>(x) * 3 + c]} * row * cover;
        pixel[c] = static_cast<uint8_t>((through * 255 + (uint64_t{1} << 23)) >> 24);
      }
      pixel[3] = 255;
    }
  }
  return image;
}

namespace {

// A row of bytes blended from two, each byte with its own weight (`weights` / 256 of `right`).
__attribute__((target_clones("avx2", "default"))) void blend_row(const uint8_t* left,
                                                                 const uint8_t* right,
                                                                 const uint16_t* weights,
                                                                 uint8_t* out, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    out[i] = static_cast<uint8_t>(
        static_cast<uint16_t>(left[i] * static_cast<uint16_t>(256 - weights[i]) +
                              right[i] * weights[i]) >>
        8);
  }
}

// The glow's planes blurred down by four passes of [1 2 1] (cells are twice as wide as tall), the
// three channels' planes side by side at once; above the first row and below the last there is
// no light.
__attribute__((target_clones("avx2", "default"))) void blur_down(uint32_t* planes) {
  for (int pass = 0; pass < glow_passes_down; ++pass) {
    uint32_t above[glow_plane_row] = {};
    for (int y = 0; y < glow_grid_rows; ++y) {
      uint32_t* row = &planes[static_cast<size_t>(y) * glow_plane_row];
      const uint32_t* below = y + 1 < glow_grid_rows ? row + glow_plane_row : no_light;
      for (int x = 0; x < glow_plane_row; ++x) {
        const uint32_t here = row[x];
        row[x] = above[x] + 2 * here + below[x];
        above[x] = here;
      }
    }
  }
}

// A row of glow cells as pixels from the blurred planes: the glow's share of each sum, at the
// layout's shifts, with `fourth` (the opaque bits) set.
__attribute__((target_clones("avx2", "default"))) void glow_cells_row(const uint32_t* planes,
                                                                      const PixelLayout& layout,
                                                                      uint32_t fourth,
                                                                      uint32_t* cells) {
  // At most 8 x 255 x 4^6 x 48 before the division: within 32 bits.
  const auto share = [](uint32_t sum) {
    return (sum * uint32_t{CrtLight::glow_strength} + glow_scale / 2) / glow_scale;
  };
  const int red = layout.red_shift, green = layout.green_shift, blue = layout.blue_shift;
  for (int x = 0; x < glow_columns; ++x) {
    cells[x] = fourth | share(planes[x]) << red | share(planes[glow_columns + x]) << green |
               share(planes[2 * glow_columns + x]) << blue;
  }
}

}  // namespace

void CrtLook::resize(int width, int height) {
  if (width == light_.width && height == light_.height) return;
  light_ = crt_light(width, height);
  sharp_.resize(width, height, 8);
  glow_columns_ = sharp_taps(width, glow_columns, 1);
  glow_plane_.assign(static_cast<size_t>(glow_plane_row) * glow_grid_rows, 0);
  glow_runs_.clear();
  for (int x = 0; x < width; ++x) {
    const SharpTap& t = glow_columns_[static_cast<size_t>(x)];
    if (glow_runs_.empty() || glow_runs_.back().first != t.first ||
        glow_runs_.back().second != t.second) {
      glow_runs_.push_back({static_cast<size_t>(x), 0, t.first, t.second});
    }
    ++glow_runs_.back().count;
  }
  glow_cells_.assign(static_cast<size_t>(glow_columns) * glow_grid_rows, 0);
  glow_left_.assign(static_cast<size_t>(width), 0);
  glow_right_.assign(static_cast<size_t>(width), 0);
  glow_byte_weights_.resize(static_cast<size_t>(width) * 4);
  for (size_t i = 0; i < glow_byte_weights_.size(); ++i) {
    glow_byte_weights_[i] = static_cast<uint16_t>(glow_columns_[i / 4].weight);
  }
  glow_wide_.assign(static_cast<size_t>(width) * glow_grid_rows, 0);
  glow_made_ = false;
  bytes_made_ = false;
}

void CrtLook::make_glow(const Frame& frame, const PixelLayout& layout) {
  // Each cell's light summed over its dots, the three channels in sixteen bits each of one word
  // (at most 8 x 255 a cell, and 16 times that after the passes across: no channel carries into
  // the next). A line whose dots are all black is marked: it lights nothing in the sharp picture.
  uint64_t colours[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb c = frame.palette[i];
    colours[i] = uint64_t{c.r} | uint64_t{c.g} << 16 | uint64_t{c.b} << 32;
  }
  constexpr int cell = CrtLight::glow_cell_dots;
  constexpr int columns = glow_columns;
  // A row of cells with a cell of no light on either side, for the passes across.
  uint64_t sums[columns + 2] = {};
  uint64_t passed[columns + 2] = {};
  // The last line's light by cells: a line like the one above it (a glyph's lines often are)
  // has the same.
  uint64_t line_sums[columns] = {};
  for (int y = 0; y < glow_grid_rows; ++y) {
    std::fill_n(sums + 1, columns, 0);
    for (int line = y * CrtLight::glow_cell_lines; line < (y + 1) * CrtLight::glow_cell_lines;
         ++line) {
      const uint8_t* dots = &frame.pixels[static_cast<size_t>(line) * frame_width];
      if (line == 0 || !std::equal(dots, dots + frame_width, dots - frame_width)) {
        uint64_t lit = 0;
        for (int x = 0; x < columns; ++x) {
          const uint8_t* d = dots + static_cast<ptrdiff_t>(x) * cell;
          line_sums[x] = colours[d[0] & 0x0F] + colours[d[1] & 0x0F] + colours[d[2] & 0x0F] +
                         colours[d[3] & 0x0F];
          lit |= line_sums[x];
        }
        line_dark_[static_cast<size_t>(line)] = lit == 0;
      } else {
        line_dark_[static_cast<size_t>(line)] = line_dark_[static_cast<size_t>(line) - 1];
      }
      for (int x = 0; x < columns; ++x) sums[x + 1] += line_sums[x];
    }
    // Blurred across by passes of [1 2 1], all three channels at once; outside the picture there
    // is no light.
    static_assert(glow_passes_across == 2);
    for (int x = 1; x <= columns; ++x) passed[x] = sums[x - 1] + 2 * sums[x] + sums[x + 1];
    for (int x = 1; x <= columns; ++x) sums[x] = passed[x - 1] + 2 * passed[x] + passed[x + 1];
    // Each channel into its own plane of the row, side by side.
    uint32_t* planes = &glow_plane_[static_cast<size_t>(y) * glow_plane_row];
    for (int c = 0; c < 3; ++c) {
      for (int x = 0; x < columns; ++x) {
        planes[c * columns + x] = static_cast<uint32_t>(sums[x + 1] >> (16 * c)) & 0xFFFF;
      }
    }
  }
  blur_down(glow_plane_.data());
  // The glow's share of each blurred sum, a pixel a cell in the layout; then each row of cells
  // that changed since the last picture enlarged across to the shown width: the two cells each
  // pixel lies between, then blended byte by byte.
  const size_t row_bytes = static_cast<size_t>(light_.width) * 4;
  for (int y = 0; y < glow_grid_rows; ++y) {
    uint32_t cells[columns];
    glow_cells_row(&glow_plane_[static_cast<size_t>(y) * glow_plane_row], layout, fourth_value_,
                   cells);
    uint32_t* kept = &glow_cells_[static_cast<size_t>(y) * columns];
    if (glow_made_ && std::equal(cells, cells + columns, kept)) continue;
    std::copy_n(cells, columns, kept);
    for (const GlowRun& run : glow_runs_) {
      std::fill_n(&glow_left_[run.start], run.count, cells[run.first]);
      std::fill_n(&glow_right_[run.start], run.count, cells[run.second]);
    }
    blend_row(reinterpret_cast<const uint8_t*>(glow_left_.data()),
              reinterpret_cast<const uint8_t*>(glow_right_.data()), glow_byte_weights_.data(),
              reinterpret_cast<uint8_t*>(&glow_wide_[y * static_cast<size_t>(light_.width)]),
              row_bytes);
  }
  glow_made_ = true;
}

namespace {

// One shown row of the look, byte by byte: the sharp rows above and below blended, with the
// row's light in their weights, through the grille, the glow (and the fourth byte) added,
// saturated. Sixteen-bit arithmetic throughout, so that the compiler works on many bytes at a
// time; built three times, for the processors with AVX-512 (x86-64-v4), with AVX2 and for the
// others: the look's most work, a byte of every shown pixel.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void light_row(
    const uint8_t* above, const uint8_t* below, uint16_t above_weight, uint16_t below_weight,
    const uint16_t* grille, const uint8_t* glow, uint8_t* out, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    const auto lit = static_cast<uint16_t>(
        static_cast<uint16_t>(above[i] * above_weight + below[i] * below_weight) >> 8);
    const auto through = static_cast<uint16_t>(static_cast<uint16_t>(lit * grille[i]) >> 7);
    const auto sum = static_cast<uint16_t>(through + glow[i]);
    out[i] = static_cast<uint8_t>(std::min<uint16_t>(sum, 255));
  }
}

// The same where the rows above and below are alike (or the row lies on one), with the sum of
// the weights: above x a + above x b is above x (a + b), to the bit.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void light_row_from_one(
    const uint8_t* sharp, uint16_t weight, const uint16_t* grille, const uint8_t* glow,
    uint8_t* out, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    const auto lit = static_cast<uint16_t>(static_cast<uint16_t>(sharp[i] * weight) >> 8);
    const auto through = static_cast<uint16_t>(static_cast<uint16_t>(lit * grille[i]) >> 7);
    const auto sum = static_cast<uint16_t>(through + glow[i]);
    out[i] = static_cast<uint8_t>(std::min<uint16_t>(sum, 255));
  }
}

}  // namespace

void CrtLook::draw(const Frame& frame, uint32_t* out, int pitch, const PixelLayout& layout) {
  if (light_.width == 0 || light_.height == 0) return;  // not sized yet, or nothing shown
  const int width = light_.width;
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  if (!bytes_made_ || !same_layout(bytes_for_, layout)) {
    grille_bytes_.assign(row_bytes, 0);
    const int channel_bytes[3] = {byte_of(layout.red_shift), byte_of(layout.green_shift),
                                  byte_of(layout.blue_shift)};
    fourth_byte_ = 6 - channel_bytes[0] - channel_bytes[1] - channel_bytes[2];
    const int fourth_shift =
        std::endian::native == std::endian::little ? fourth_byte_ * 8 : (3 - fourth_byte_) * 8;
    fourth_value_ = layout.opaque & 0xFFu << fourth_shift;
    black_is_dark_ = (layout.opaque & ~(0xFFu << fourth_shift)) == 0;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        grille_bytes_[static_cast<size_t>(x) * 4 + channel_bytes[c]] =
            light_.grille[static_cast<size_t>(x) * 3 + c];
      }
    }
    bytes_for_ = layout;
    bytes_made_ = true;
  }
  const auto* wide = reinterpret_cast<const uint8_t*>(sharp_.widen(frame, layout));
  make_glow(frame, layout);
  const auto* glow = reinterpret_cast<const uint8_t*>(glow_wide_.data());

  for (int y = 0; y < light_.height; ++y) {
    const SharpTap& t = sharp_.row_taps()[static_cast<size_t>(y)];
    const uint32_t row = light_.rows[static_cast<size_t>(y)];
    // The nearest glow row: the glow changes too slowly down the picture for a step to show.
    const auto glow_row = static_cast<size_t>((2 * y + 1) * glow_grid_rows / (2 * light_.height));
    auto* line = reinterpret_cast<uint8_t*>(out + static_cast<size_t>(y) * pitch);
    const auto above_weight = static_cast<uint16_t>((256 - t.weight) * row >> 8);
    const auto below_weight = static_cast<uint16_t>(t.weight * row >> 8);
    const bool from_one =
        t.weight == 0 || std::equal(&frame.pixels[size_t{t.first} * frame_width],
                                    &frame.pixels[(size_t{t.first} + 1) * frame_width],
                                    &frame.pixels[size_t{t.second} * frame_width]);
    if (black_is_dark_ && line_dark_[t.first] && (from_one || line_dark_[t.second])) {
      // No light but the glow's.
      std::copy_n(glow + glow_row * row_bytes, row_bytes, line);
    } else if (from_one) {
      light_row_from_one(wide + t.first * row_bytes,
                         static_cast<uint16_t>(above_weight + below_weight), grille_bytes_.data(),
                         glow + glow_row * row_bytes, line, row_bytes);
    } else {
      light_row(wide + t.first * row_bytes, wide + t.second * row_bytes, above_weight, below_weight,
                grille_bytes_.data(), glow + glow_row * row_bytes, line, row_bytes);
    }
    const int corner = light_.corner_size;
    if (y >= corner && y < light_.height - corner) continue;
    for (int x = 0; x < width; ++x) {
      if (x == corner) x = std::max(corner, width - corner);
      const uint32_t cover = corner_cover(light_, x, y);
      uint8_t* pixel = line + static_cast<size_t>(x) * 4;
      for (int c = 0; c < 4; ++c) {
        if (c != fourth_byte_) pixel[c] = static_cast<uint8_t>(pixel[c] * cover >> 8);
      }
    }
  }
}
