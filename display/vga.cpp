#include "display/vga.h"

#include "platform/program_api.h"

namespace {

constexpr uint16_t attribute_port = 0x3C0;
constexpr uint16_t attribute_read_port = 0x3C1;
constexpr uint16_t graphics_index_port = 0x3CE;
constexpr uint16_t graphics_data_port = 0x3CF;
constexpr uint16_t crtc_index_port = 0x3D4;
constexpr uint16_t crtc_data_port = 0x3D5;
constexpr uint16_t input_status_port = 0x3DA;
constexpr uint8_t palette_address_source = 0x20;

// A CRTC read-modify-write of one bit group. Below line 256 the write-back is one 16-bit write
// of index and value; otherwise index and data are written apart.
void crtc_write_back(uint8_t index, uint8_t value, bool as_word) {
  if (as_word) {
    port_write_word(crtc_index_port, static_cast<uint16_t>(value << 8 | index));
  } else {
    port_write_byte(crtc_index_port, index);
    port_write_byte(crtc_data_port, value);
  }
}

}  // namespace

void vga_map_memory(uint8_t type) {
  uint8_t select = 0x00;  // A0000h, 128 KiB
  if (type == 1) select = 0x04;
  if (type == 2) select = 0x08;
  if (type == 3) select = 0x0C;
  port_write_byte(graphics_index_port, 0x06);  // Miscellaneous
  const uint8_t m = port_read_byte(graphics_data_port);
  port_write_byte(graphics_data_port, static_cast<uint8_t>((m & 0xF3) | select));
}

void vga_set_start_address(uint16_t cell) {
  port_write_byte(crtc_index_port, 0x0D);  // Start Address Low
  port_write_byte(crtc_data_port, static_cast<uint8_t>(cell));
  port_write_byte(crtc_index_port, 0x0C);  // Start Address High
  port_write_byte(crtc_data_port, static_cast<uint8_t>(cell >> 8));
}

void vga_wait_retrace() {
  while ((port_read_byte(input_status_port) & 0x08) == 0) {
  }
  while ((port_read_byte(input_status_port) & 0x01) != 0) {
  }
}

void vga_set_line_width(uint8_t cells) {
  port_read_byte(input_status_port);
  port_write_byte(crtc_index_port, 0x13);  // Offset
  port_write_byte(crtc_data_port, static_cast<uint8_t>(cells >> 1));
}

void vga_set_pixel_panning(uint8_t value) {
  port_read_byte(input_status_port);
  port_write_byte(attribute_port, 0x13 | palette_address_source);  // Horizontal PEL Panning
  port_write_byte(attribute_port, value);
}

void vga_lock_panning_above_split() {
  port_read_byte(input_status_port);
  port_write_byte(attribute_port, 0x10 | palette_address_source);  // Attribute Mode Control
  const uint8_t m = port_read_byte(attribute_read_port);
  port_write_byte(attribute_port, m | 0x20);  // pixel panning mode
}

void vga_set_preset_row_scan(uint8_t line) {
  port_read_byte(input_status_port);
  port_write_byte(crtc_index_port, 0x08);  // Preset Row Scan
  port_write_byte(crtc_data_port, line & 0x0F);
}

void vga_set_line_compare(uint16_t line) {
  const bool as_word = line < 256;
  port_write_byte(crtc_index_port, 0x07);  // Overflow: bit 4 is line compare bit 8
  const uint8_t overflow = port_read_byte(crtc_data_port);
  crtc_write_back(0x07, static_cast<uint8_t>((overflow & ~0x10) | ((line >> 4) & 0x10)), as_word);
  port_write_byte(crtc_index_port, 0x09);  // Maximum Scan Line: bit 6 is line compare bit 9
  const uint8_t max_scan_line = port_read_byte(crtc_data_port);
  crtc_write_back(0x09, static_cast<uint8_t>(max_scan_line & ~0x40), as_word);
  port_write_word(crtc_index_port,
                  static_cast<uint16_t>((line & 0xFF) << 8 | 0x18));  // Line Compare
}
