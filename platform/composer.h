// Frame composition: how the text memory and the display registers become the picture.
//
// The rule, over the registers as they stand at the start of the vertical retrace:
// - Line y (0-399) is in the lower region when y > L (line compare, 10 bits), else in the upper.
// - Upper: t = y + P (preset row scan); the line shows glyph line t mod H of the row that begins
//   at cell S + B + (t div H) * W, with S the start address, B the byte panning, H the cell
//   height (Maximum Scan Line + 1) and W = 2 * Offset the row length in cells.
// - Lower: t = y - (L + 1); glyph line t mod H of the row at cell (t div H) * W, no preset row
//   scan, no byte panning.
// - The 720 dots start d dots into the row's run of 9-dot cells: d = v + 1 for a panning value
//   v of 0-7, and 0 for 8-15; in the lower region with pixel panning mode set, v counts as 0.
//   The first d dots of the 81st cell appear at the right edge.
// - Dots 0-7 come from the font; dot 8 repeats dot 7 for C0h-DFh when line graphics is on, else
//   it is background. With blink on, attribute bit 7 blinks the foreground (16 of 32 frames
//   hidden) and the background is bits 4-6; with blink off it is bits 4-7.
// - Cell addresses wrap at 32768 cells; glyph lines 16-31 of a taller cell are blank.
// - While attribute index bit 5 (palette address source) is 0 the screen is black.
// Not modelled, because the show never asks for them: 8-dot cells, graphics modes, the cursor,
// the timing registers (the timing is always the 720x400 one), double scanning.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/frame.h"
#include "platform/registers.h"

// The registers the picture depends on, taken from the adapter at one moment; mode 3's values
// to begin with.
struct DisplayState {
  uint16_t start_address = 0;     // CRTC 0Ch/0Dh, in cells
  uint8_t offset = 40;            // CRTC 13h: a row is 2 * offset cells
  uint8_t preset_row_scan = 0;    // CRTC 08h
  uint8_t max_scan_line = 0x4F;   // CRTC 09h: 16-line cells, line compare bit 9
  uint16_t line_compare = 0x3FF;  // ten bits, from CRTC 18h, 07h and 09h
  uint8_t pel_panning = 8;        // attribute 13h
  uint8_t mode_control =          // attribute 10h
      AttributeModeControl::line_graphics | AttributeModeControl::blink;
  bool display_enabled = true;  // the attribute index's palette address source
  uint8_t blink_phase = 0;      // frame counter mod 32; blinking foregrounds show for 0-15
  std::array<Rgb, 16> palette{};
  bool operator==(const DisplayState&) const = default;
};

inline constexpr uint32_t text_cells = 32768;
inline constexpr uint32_t text_memory_bytes = 2 * text_cells;

// Straight from the rule above, one dot at a time: slow and obviously right.
void compose_reference(const DisplayState& state, const uint8_t* text_memory, Frame& frame);
// The same picture a text row at a time, each kind of line the row has drawn once (glyph lines
// with the same dots in every cell are drawn alike), everything afresh: the picture of one
// moment.
void compose_fast(const DisplayState& state, const uint8_t* text_memory, Frame& frame);
// The cell each screen cell shows, for the terminal player.
CellView compose_cells(const DisplayState& state, const uint8_t* text_memory);

// The adapter's pictures from one retrace to the next. Each scan line comes from a text row,
// one of its glyph lines, a dot shift and the colour rules in force (line graphics, blink). A
// row's drawing (its kinds of line, as compose_fast draws them) is kept for the next picture
// while the row's memory stays as it was, and a line shown again is copied from it (the credits
// scroll moves the whole picture a line up a frame); a line of the picture that already shows
// the same dots stays (most logo frames change nothing, and then the previous picture is the
// new one). The picture is the same as compose_fast's for the same state and memory, whatever
// came before: the reuse only saves work.
class FrameComposer {
 public:
  FrameComposer();
  ~FrameComposer();
  FrameComposer(const FrameComposer&) = delete;
  FrameComposer& operator=(const FrameComposer&) = delete;

  // The picture of `state` and `text_memory`; it stays valid until the next compose.
  const Frame& compose(const DisplayState& state, const uint8_t* text_memory);
  // Of the last compose: the glyph lines drawn afresh, a row's twin lines once (0 when the
  // picture was the previous one).
  int lines_composed() const { return lines_composed_; }

  struct Memory;

 private:
  std::unique_ptr<Memory> memory_;
  int lines_composed_ = 0;
};
