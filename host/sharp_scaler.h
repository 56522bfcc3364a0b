// The picture enlarged the way the window shows it, done on the CPU in one step: as if it were
// first enlarged by whole numbers with nearest neighbour to at least the shown size (sx x sy
// copies of each dot), then brought to the shown size with linear filtering, sampled at pixel
// centres as a GPU does. Every shown pixel is then a blend of at most four dots, and inside a
// dot just its colour: sharp, with no uneven dot widths.
//
// Used where the renderer draws on the CPU anyway (SDL's software renderer, or OpenGL through
// llvmpipe), so that the picture is drawn once, at the window's size, and presented 1:1. A text
// row that did not change since the last picture (its dots and the palette) keeps its
// horizontally enlarged line.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/frame.h"

// How a pixel holds its colour: each channel a byte, at these shifts; `opaque` is set too.

// Where a shown pixel samples along one direction: between source pixel `first` and `second`,
// `weight` / 256 of the way, for `shown` pixels made from `source` by the rule above.
struct SharpTap {
  uint16_t first = 0;
  uint16_t second = 0;
  uint32_t weight = 0;
};
std::vector<SharpTap> sharp_taps(int shown, int source, int max_prescale);

// Any RGBA image (bytes R, G, B, A a pixel; the alpha is not used) drawn the same sharp way: the
// inspector's panel. It keeps what it drew: only the shown rows made from image rows that
// changed since the last draw are drawn again (the panel's text changes a few lines a frame).
class ImageScaler {
 public:
  // Draws the `image_width` x `image_height` image at `width` x `height` into `out` (`pitch`
  // pixels a row) in `layout`: every row when `whole` (what was drawn there is gone) or the
  // sizes or the layout changed, else the rows whose image rows changed.
  void scale(const uint8_t* rgba, int image_width, int image_height, uint32_t* out, int pitch,
             int width, int height, int max_prescale, const PixelLayout& layout, bool whole);

 private:
  int image_width_ = 0, image_height_ = 0, width_ = 0, height_ = 0;
  PixelLayout layout_;
  std::vector<SharpTap> columns_;
  std::vector<SharpTap> rows_;
  std::vector<uint8_t> drawn_from_;  // the image of the last draw
};

class SharpScaler {
 public:
  // The size the picture is shown at, in pixels.
  void resize(int width, int height, int max_prescale);
  int width() const { return width_; }
  int height() const { return height_; }

  // Draws `frame` at the shown size, `pitch` pixels a row.
  void scale(const Frame& frame, uint32_t* out, int pitch, const PixelLayout& layout = {});

  // The first of the two steps alone: the frame's dot rows enlarged across to the shown width,
  // frame_height rows of width() pixels each; and where each shown row samples them. For a
  // look drawn over the sharp picture (crt_look.h).
  const uint32_t* widen(const Frame& frame, const PixelLayout& layout);
  const std::vector<SharpTap>& row_taps() const { return rows_; }

 private:
  using Tap = SharpTap;

  int width_ = 0;
  int height_ = 0;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  // Each dot row enlarged across: width_ pixels a row, and what it was made from.
  std::vector<uint32_t> wide_rows_;
  Frame made_from_;
  PixelLayout made_in_;
  bool made_ = false;
};
