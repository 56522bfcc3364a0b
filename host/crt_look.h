// A VGA colour monitor's look (--look crt): what a 31 kHz monitor showed of the 720 x 400 text
// picture, drawn at the shown size over the sharp picture (sharp_scaler.h).
//
// - Scan lines: each of the 400 lines is the beam's trace, brightest along its middle, with a
//   faint dark gap before the next; a 31 kHz monitor's lines lie close together, so the gap is
//   far finer than a 15 kHz TV's. Each shown row gets the light the lines' profiles give over
//   its own height, so that no row picks out a gap by chance. Where the picture has fewer than
//   two rows a line, the gaps fade out rather than beat with the rows.
// - An aperture grille of red, green and blue stripes at the pitch of a 14-inch monitor (0.25 mm,
//   960 triads across a picture 240 mm wide), or three pixels a triad where the picture has fewer
//   pixels than that (the finest that can show one).
// - A gain that gives back the light the lines and the grille hold back, so that the picture
//   keeps its brightness; a channel saturates at full light, as a phosphor does.
// - A soft glow around bright dots: the picture blurred over a few dots, added.
// - The picture's corners slightly rounded.
// No noise, no flicker, no curvature: the same frame gives the same pixels.
//
// Every shown pixel is min(1, sharp x light x 2) + glow, with `light` = the scan lines' light x
// the grille x the corners x the gain / 2 (at most 1, so that a renderer can multiply by it).
// The CPU draws that here; the renderer's GPU path (crt_look_sdl.h) and the web page
// (web/crt_look.js) draw the same with light_image() and blended textures.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/sharp_scaler.h"
#include "platform/frame.h"

// How the picture is shown: the machine's dots enlarged sharp, or as the monitor showed them.
enum class PictureLook { sharp, crt };

// The look's fixed parts at one size.
struct CrtLight {
  int width = 0;
  int height = 0;
  // Per column and channel (R, G, B): the light the grille lets through, 256 for all of it.
  std::vector<uint16_t> grille;
  // Per row: the scan lines' light times the gain, in 1/128 (so at most 256: 2).
  std::vector<uint16_t> rows;
  // The rounding of the corners: for the pixel (x, y) of the top left corner's square of
  // `corner_size` pixels, the part of it that is inside the picture, in 1/256. The other
  // corners mirror it.
  int corner_size = 0;
  std::vector<uint16_t> corner;
  // How far the glow reaches: the picture is blurred from a grid of cells of 4 dots by 2 lines.
  static constexpr int glow_cell_dots = 4;
  static constexpr int glow_cell_lines = 2;
  // The glow's share of the blurred light, in 1/256.
  static constexpr int glow_strength = 48;
};
CrtLight crt_light(int width, int height);

// The light of every pixel as RGBA bytes (alpha 255), for a renderer that multiplies the sharp
// picture by it and then doubles what it got: the grille x the scan lines x the corners x the
// gain / 2.
std::vector<uint8_t> light_image(const CrtLight& light);

class CrtLook {
 public:
  // The size the picture is shown at, in pixels.
  void resize(int width, int height);
  int width() const { return light_.width; }
  int height() const { return light_.height; }

  // Draws `frame` with the look at the shown size, `pitch` pixels a row (nothing before the
  // first resize, or at no size).
  void draw(const Frame& frame, uint32_t* out, int pitch, const PixelLayout& layout = {});

 private:
  // The glow: the frame's light summed over cells, blurred, a pixel a cell with the glow's
  // strength in it (and the layout's opaque bits); then each row of cells enlarged across to the
  // shown width.
  void make_glow(const Frame& frame, const PixelLayout& layout);

  CrtLight light_;
  SharpScaler sharp_;
  std::vector<SharpTap> glow_columns_;
  std::vector<uint32_t> glow_plane_;  // the three channels, being blurred
  std::vector<uint32_t> glow_cells_;  // the last picture's cells, as pixels
  bool glow_made_ = false;            // and the rows of glow_wide_ made from them
  // The pixels of a shown row that lie between the same two cells.
  struct GlowRun {
    size_t start, count;
    uint16_t first, second;
  };
  std::vector<GlowRun> glow_runs_;
  std::vector<uint32_t> glow_left_, glow_right_;  // the cells a shown row's pixels lie between
  std::vector<uint16_t> glow_byte_weights_;       // and how far between, for each byte
  std::vector<uint32_t> glow_wide_;
  // Per byte of a shown row: the grille's light for that byte's channel (0 for the fourth).
  std::vector<uint16_t> grille_bytes_;
  int fourth_byte_ = 3;        // which of a pixel's bytes holds no colour
  uint32_t fourth_value_ = 0;  // and the layout's opaque bits in it
  bool black_is_dark_ = true;  // the layout's opaque bits leave the colour bytes of black clear
  PixelLayout bytes_for_;
  bool bytes_made_ = false;
  // Per dot line of the frame: all its dots black, so that it lights nothing.
  std::array<bool, frame_height> line_dark_{};
};
