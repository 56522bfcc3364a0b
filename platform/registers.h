// The PC's I/O ports and the VGA's register indices, by the names of the IBM technical
// references. The program's register operations (display/, music/) and the emulated devices
// (platform/) both take them from here, so a port or an index is written once.
#pragma once

#include <cstdint>

namespace Port {
inline constexpr uint16_t pic_command = 0x20;         // 8259: OCW2 (end of interrupt), ISR read
inline constexpr uint16_t pic_mask = 0x21;            // 8259: the interrupt mask register
inline constexpr uint16_t pit_channel0 = 0x40;        // 8253: the system timer's count
inline constexpr uint16_t pit_channel2 = 0x42;        // 8253: the speaker's count
inline constexpr uint16_t pit_mode_control = 0x43;    // 8253: the mode byte, counter latch
inline constexpr uint16_t system_control_b = 0x61;    // the speaker gate and data bits
inline constexpr uint16_t attribute_address = 0x3C0;  // index, then data, by the flip-flop
inline constexpr uint16_t attribute_data_read = 0x3C1;
inline constexpr uint16_t misc_output_write = 0x3C2;
inline constexpr uint16_t sequencer_address = 0x3C4;
inline constexpr uint16_t sequencer_data = 0x3C5;
inline constexpr uint16_t dac_pel_mask = 0x3C6;
inline constexpr uint16_t dac_read_address = 0x3C7;  // written: read index; read: DAC state
inline constexpr uint16_t dac_write_address = 0x3C8;
inline constexpr uint16_t dac_data = 0x3C9;
inline constexpr uint16_t misc_output_read = 0x3CC;
inline constexpr uint16_t graphics_address = 0x3CE;
inline constexpr uint16_t graphics_data = 0x3CF;
inline constexpr uint16_t crtc_address = 0x3D4;
inline constexpr uint16_t crtc_data = 0x3D5;
inline constexpr uint16_t input_status_1 = 0x3DA;  // read; a write is Feature Control
}  // namespace Port

// 8259 Operation Command Word 2: a non-specific end of interrupt.
inline constexpr uint8_t pic_end_of_interrupt = 0x20;

// System control port B (61h).
namespace SystemControlB {
inline constexpr uint8_t timer2_gate = 0x01;   // gates PIT channel 2
inline constexpr uint8_t speaker_data = 0x02;  // passes channel 2's output to the speaker
inline constexpr uint8_t refresh_toggle = 0x10;
inline constexpr uint8_t timer2_output = 0x20;
}  // namespace SystemControlB

// Input Status #1 (3DAh).
namespace InputStatus1 {
inline constexpr uint8_t display_disabled = 0x01;  // no active dot: blanking or retrace
inline constexpr uint8_t vertical_retrace = 0x08;
}  // namespace InputStatus1

// CRT Controller registers (3D4h index, 3D5h data).
namespace Crtc {
inline constexpr uint8_t horizontal_total = 0x00;
inline constexpr uint8_t end_horizontal_display = 0x01;
inline constexpr uint8_t start_horizontal_blanking = 0x02;
inline constexpr uint8_t end_horizontal_blanking = 0x03;
inline constexpr uint8_t start_horizontal_retrace = 0x04;
inline constexpr uint8_t end_horizontal_retrace = 0x05;
inline constexpr uint8_t vertical_total = 0x06;
inline constexpr uint8_t overflow = 0x07;           // bit 4: line compare bit 8
inline constexpr uint8_t preset_row_scan = 0x08;    // bits 0-4 row scan, 5-6 byte panning
inline constexpr uint8_t maximum_scan_line = 0x09;  // bits 0-4 cell height - 1, bit 6 LC bit 9
inline constexpr uint8_t cursor_start = 0x0A;       // bit 5: cursor off
inline constexpr uint8_t cursor_end = 0x0B;
inline constexpr uint8_t start_address_high = 0x0C;
inline constexpr uint8_t start_address_low = 0x0D;
inline constexpr uint8_t cursor_location_high = 0x0E;
inline constexpr uint8_t cursor_location_low = 0x0F;
inline constexpr uint8_t vertical_retrace_start = 0x10;
inline constexpr uint8_t vertical_retrace_end = 0x11;  // bit 7 protects 00h-07h
inline constexpr uint8_t vertical_display_end = 0x12;
inline constexpr uint8_t offset = 0x13;  // a row is 2 * offset cells
inline constexpr uint8_t underline_location = 0x14;
inline constexpr uint8_t start_vertical_blanking = 0x15;
inline constexpr uint8_t end_vertical_blanking = 0x16;
inline constexpr uint8_t mode_control = 0x17;
inline constexpr uint8_t line_compare = 0x18;  // bits 0-7
inline constexpr uint8_t count = 0x19;
}  // namespace Crtc

// Sequencer registers (3C4h index, 3C5h data).
namespace Sequencer {
inline constexpr uint8_t reset = 0x00;
inline constexpr uint8_t clocking_mode = 0x01;  // bit 0 = 0: 9-dot cells
inline constexpr uint8_t map_mask = 0x02;
inline constexpr uint8_t character_map_select = 0x03;
inline constexpr uint8_t memory_mode = 0x04;
inline constexpr uint8_t count = 0x05;
}  // namespace Sequencer

// Graphics Controller registers (3CEh index, 3CFh data).
namespace Graphics {
inline constexpr uint8_t set_reset = 0x00;
inline constexpr uint8_t enable_set_reset = 0x01;
inline constexpr uint8_t color_compare = 0x02;
inline constexpr uint8_t data_rotate = 0x03;
inline constexpr uint8_t read_map_select = 0x04;
inline constexpr uint8_t graphics_mode = 0x05;
inline constexpr uint8_t miscellaneous = 0x06;  // bits 2-3: the memory map
inline constexpr uint8_t color_dont_care = 0x07;
inline constexpr uint8_t bit_mask = 0x08;
inline constexpr uint8_t count = 0x09;
}  // namespace Graphics

// Attribute Controller registers (3C0h index and data, 3C1h data read). 00h-0Fh are the
// palette.
namespace Attribute {
inline constexpr uint8_t mode_control = 0x10;  // bit 2 line graphics, 3 blink, 5 panning mode
inline constexpr uint8_t overscan_color = 0x11;
inline constexpr uint8_t color_plane_enable = 0x12;
inline constexpr uint8_t horizontal_pixel_panning = 0x13;
inline constexpr uint8_t color_select = 0x14;
inline constexpr uint8_t count = 0x15;
// Index bit 5, palette address source: 0 blanks the display while the palette is written.
inline constexpr uint8_t palette_address_source = 0x20;
}  // namespace Attribute
