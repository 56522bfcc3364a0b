#include "platform/text_cursor.h"

#include <algorithm>

#include "platform/composer.h"
#include "platform/registers.h"
#include "platform/vga.h"

void draw_text_cursor(const Vga& vga, uint64_t frame_number, Frame& frame) {
  const uint8_t start = vga.crtc(Crtc::cursor_start);
  if ((start & CursorStart::cursor_off) != 0 || frame_number / cursor_blink_frames % 2 != 0) return;
  const uint16_t screen_start = static_cast<uint16_t>(vga.crtc(Crtc::start_address_high) << 8 |
                                                      vga.crtc(Crtc::start_address_low));
  const uint16_t location = static_cast<uint16_t>(vga.crtc(Crtc::cursor_location_high) << 8 |
                                                  vga.crtc(Crtc::cursor_location_low));
  const int cell = static_cast<uint16_t>(location - screen_start);
  if (cell >= screen_columns * screen_rows) return;
  constexpr int cell_width = frame_width / screen_columns;
  constexpr int cell_height = frame_height / screen_rows;
  const int row = cell / screen_columns;
  const int column = cell % screen_columns;
  const uint8_t colour =
      TextAttribute::foreground.of(vga.text_memory()[2 * (location % text_cells) + 1]);
  const int last_line =
      std::min<int>(CursorEnd::row_scan_end.of(vga.crtc(Crtc::cursor_end)), cell_height - 1);
  for (int line = CursorStart::row_scan_start.of(start); line <= last_line; ++line) {
    uint8_t* dots =
        frame.pixels.data() + (static_cast<size_t>(row) * cell_height + line) * frame_width;
    std::fill_n(dots + static_cast<size_t>(column) * cell_width, cell_width, colour);
  }
}
