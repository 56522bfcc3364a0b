#include "display/vga.h"

#include "platform/program_api.h"
#include "platform/registers.h"

namespace {

// A CRTC read-modify-write of one bit group. Below line 256 the write-back is one 16-bit write
// of index and value; otherwise index and data are written apart.
void crtc_write_back(uint8_t index, uint8_t value, bool as_word) {
  if (as_word) {
    port_write_word(Port::crtc_address, static_cast<uint16_t>(value << 8 | index));
  } else {
    port_write_byte(Port::crtc_address, index);
    port_write_byte(Port::crtc_data, value);
  }
}

}  // namespace

void vga_map_memory(uint8_t type) {
  constexpr BitField memory_map = GraphicsMiscellaneous::memory_map;
  const uint8_t map =
      type >= GraphicsMiscellaneous::a0000_64k && type <= GraphicsMiscellaneous::b8000_32k
          ? type
          : GraphicsMiscellaneous::a0000_128k;
  port_write_byte(Port::graphics_address, Graphics::miscellaneous);
  const uint8_t m = port_read_byte(Port::graphics_data);
  port_write_byte(Port::graphics_data,
                  static_cast<uint8_t>((m & ~memory_map.mask()) | memory_map.bits(map)));
}

void vga_set_start_address(uint16_t cell) {
  port_write_byte(Port::crtc_address, Crtc::start_address_low);
  port_write_byte(Port::crtc_data, static_cast<uint8_t>(cell));
  port_write_byte(Port::crtc_address, Crtc::start_address_high);
  port_write_byte(Port::crtc_data, static_cast<uint8_t>(cell >> 8));
}

void vga_wait_retrace() {
  // Read Input Status #1 over and over until the vertical retrace, then until the display is
  // enabled again at the first line of the next frame.
  port_read_until(Port::input_status_1, InputStatus1::vertical_retrace,
                  InputStatus1::vertical_retrace);
  port_read_until(Port::input_status_1, InputStatus1::display_disabled, 0);
}

void vga_set_line_width(uint8_t cells) {
  port_read_byte(Port::input_status_1);
  port_write_byte(Port::crtc_address, Crtc::offset);
  port_write_byte(Port::crtc_data, static_cast<uint8_t>(cells >> 1));
}

void vga_set_pixel_panning(uint8_t value) {
  port_read_byte(Port::input_status_1);
  port_write_byte(Port::attribute_address,
                  Attribute::horizontal_pixel_panning | Attribute::palette_address_source);
  port_write_byte(Port::attribute_address, value);
}

void vga_lock_panning_above_split() {
  port_read_byte(Port::input_status_1);
  port_write_byte(Port::attribute_address,
                  Attribute::mode_control | Attribute::palette_address_source);
  const uint8_t m = port_read_byte(Port::attribute_data_read);
  port_write_byte(Port::attribute_address, m | AttributeModeControl::pixel_panning_mode);
}

void vga_set_preset_row_scan(uint8_t line) {
  port_read_byte(Port::input_status_1);
  port_write_byte(Port::crtc_address, Crtc::preset_row_scan);
  port_write_byte(Port::crtc_data, line % 16);  // the scan line within a 16-line cell
}

void vga_set_line_compare(uint16_t line) {
  const bool as_word = line < 256;
  port_write_byte(Port::crtc_address, Crtc::overflow);
  const uint8_t overflow = port_read_byte(Port::crtc_data);
  const uint8_t bit8 = (line >> 8) & 1 ? Overflow::line_compare_bit8 : 0;
  crtc_write_back(Crtc::overflow,
                  static_cast<uint8_t>((overflow & ~Overflow::line_compare_bit8) | bit8), as_word);
  port_write_byte(Port::crtc_address, Crtc::maximum_scan_line);
  const uint8_t max_scan_line = port_read_byte(Port::crtc_data);
  crtc_write_back(Crtc::maximum_scan_line,
                  static_cast<uint8_t>(max_scan_line & ~MaximumScanLine::line_compare_bit9),
                  as_word);
  port_write_word(Port::crtc_address,
                  static_cast<uint16_t>(static_cast<uint8_t>(line) << 8 | Crtc::line_compare));
}
