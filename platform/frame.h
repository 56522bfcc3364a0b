// One composed picture: 720x400 dots of 4-bit colour indices and the 16 colours they stand for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline constexpr int frame_width = 720;
inline constexpr int frame_height = 400;
inline constexpr size_t frame_dots = size_t{frame_width} * frame_height;

struct Frame {
  std::array<uint8_t, frame_dots> pixels{};  // colour index 0-15, row-major
  std::array<Rgb, 16> palette{};
  bool operator==(const Frame&) const = default;
};

// Where a colour's red, green and blue bytes go in a 32-bit pixel, and the bits that make it
// opaque: 0xAARRGGBB by default (SDL's ARGB8888, ffmpeg's palette words).
struct PixelLayout {
  int red_shift = 16;
  int green_shift = 8;
  int blue_shift = 0;
  uint32_t opaque = 0xFF000000u;
  bool operator==(const PixelLayout&) const = default;
};
// RGBA bytes in memory on a little-endian machine (a canvas's ImageData).
inline constexpr PixelLayout rgba_bytes_layout{0, 8, 16, 0xFF000000u};

// The frame's 16 colours as 32-bit pixels.
inline std::array<uint32_t, 16> packed_palette(const Frame& frame, const PixelLayout& layout) {
  std::array<uint32_t, 16> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const Rgb c = frame.palette[i];
    colours[i] = layout.opaque | uint32_t{c.r} << layout.red_shift |
                 uint32_t{c.g} << layout.green_shift | uint32_t{c.b} << layout.blue_shift;
  }
  return colours;
}

// The frame's dots as 32-bit pixels, row-major, into `out` (frame_dots of them).
inline void frame_to_pixels(const Frame& frame, uint32_t* out, const PixelLayout& layout) {
  const std::array<uint32_t, 16> colours = packed_palette(frame, layout);
  for (size_t i = 0; i < frame.pixels.size(); ++i) out[i] = colours[frame.pixels[i] & 0x0F];
}

// The frame's dots as RGB bytes, row-major, into `rgb` (frame_dots * 3 bytes).
inline void frame_to_rgb(const Frame& frame, uint8_t* rgb) {
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const Rgb c = frame.palette[frame.pixels[i] & 0x0F];
    rgb[3 * i] = c.r;
    rgb[3 * i + 1] = c.g;
    rgb[3 * i + 2] = c.b;
  }
}

// The cell view: which text cell each of the 80x25 screen cells shows (sampled at the middle of
// the screen cell), with the colours it is drawn in this frame (a hidden blinking foreground has
// the background's colour).
struct ScreenCell {
  uint8_t character = 0x20;
  uint8_t foreground = 7;
  uint8_t background = 0;
  bool operator==(const ScreenCell&) const = default;
};
inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr size_t screen_cells = size_t{screen_columns} * screen_rows;
struct CellView {
  std::array<ScreenCell, screen_cells> cells{};
  std::array<Rgb, 16> palette{};
};
