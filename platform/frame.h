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

struct Frame {
  std::array<uint8_t, frame_width * frame_height> pixels{};  // colour index 0-15, row-major
  std::array<Rgb, 16> palette{};
  bool operator==(const Frame&) const = default;
};

// The frame's dots as RGB bytes, row-major, into `rgb` (frame_width * frame_height * 3 bytes).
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
struct CellView {
  std::array<ScreenCell, screen_columns * screen_rows> cells{};
  std::array<Rgb, 16> palette{};
};
