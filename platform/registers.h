// The PC's I/O ports, the VGA's register indices and the bit fields of the registers that the
// show and the machine use, by the names of the IBM and Intel technical references. The
// program's register operations (display/, music/) and the emulated devices (platform/) both take
// them from here, so a port, an index or a bit is written once.
#pragma once

#include <cstdint>

// A field of a register: `width` bits from bit `low` up.
struct BitField {
  uint8_t low;
  uint8_t width;

  constexpr uint8_t mask() const { return static_cast<uint8_t>(((1u << width) - 1) << low); }
  // The field's value in a register's value.
  constexpr uint8_t of(uint8_t value) const {
    return static_cast<uint8_t>((value & mask()) >> low);
  }
  // The register's bits that hold `field`.
  constexpr uint8_t bits(uint8_t field) const {
    return static_cast<uint8_t>((field << low) & mask());
  }
};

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

// 8259 Operation Command Word 2 (20h): bits 5-7 the command.
namespace Ocw2 {
inline constexpr BitField command{5, 3};
inline constexpr uint8_t non_specific_end_of_interrupt = 1;
}  // namespace Ocw2
inline constexpr uint8_t pic_end_of_interrupt =
    Ocw2::command.bits(Ocw2::non_specific_end_of_interrupt);  // 20h
// IRQ 0 (the timer) in the 8259's mask and in-service registers.
inline constexpr uint8_t pic_irq0 = 0x01;

// 8253 control word (43h).
namespace PitControlWord {
inline constexpr BitField counter{6, 2};  // the channel it programs or latches
inline constexpr BitField access{4, 2};   // how the count is read and written
inline constexpr BitField mode{1, 3};
// Access values.
inline constexpr uint8_t counter_latch = 0;  // not a mode byte: latch the count for reading
inline constexpr uint8_t low_byte = 1;
inline constexpr uint8_t high_byte = 2;
inline constexpr uint8_t low_then_high = 3;
// Mode values.
inline constexpr uint8_t rate_generator = 2;
inline constexpr uint8_t square_wave = 3;

constexpr uint8_t mode_byte(uint8_t counter_number, uint8_t access_value, uint8_t mode_value) {
  return static_cast<uint8_t>(counter.bits(counter_number) | access.bits(access_value) |
                              mode.bits(mode_value));
}
constexpr uint8_t latch_command(uint8_t counter_number) {
  return static_cast<uint8_t>(counter.bits(counter_number) | access.bits(counter_latch));
}
}  // namespace PitControlWord

// System control port B (61h). Bits 4 and 5 read what the machine does, not what was written.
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
inline constexpr uint8_t overflow = 0x07;
inline constexpr uint8_t preset_row_scan = 0x08;
inline constexpr uint8_t maximum_scan_line = 0x09;
inline constexpr uint8_t cursor_start = 0x0A;
inline constexpr uint8_t cursor_end = 0x0B;
inline constexpr uint8_t start_address_high = 0x0C;
inline constexpr uint8_t start_address_low = 0x0D;
inline constexpr uint8_t cursor_location_high = 0x0E;
inline constexpr uint8_t cursor_location_low = 0x0F;
inline constexpr uint8_t vertical_retrace_start = 0x10;
inline constexpr uint8_t vertical_retrace_end = 0x11;
inline constexpr uint8_t vertical_display_end = 0x12;
inline constexpr uint8_t offset = 0x13;  // a row is 2 * offset cells
inline constexpr uint8_t underline_location = 0x14;
inline constexpr uint8_t start_vertical_blanking = 0x15;
inline constexpr uint8_t end_vertical_blanking = 0x16;
inline constexpr uint8_t mode_control = 0x17;
inline constexpr uint8_t line_compare = 0x18;  // bits 0-7 of the line compare
inline constexpr uint8_t count = 0x19;
}  // namespace Crtc

// The line compare's ten bits: Line Compare (18h) holds bits 0-7, these bits 8 and 9.
namespace Overflow {
inline constexpr uint8_t line_compare_bit8 = 0x10;  // also writable while 00h-07h are protected
}  // namespace Overflow
namespace MaximumScanLine {
inline constexpr BitField maximum_scan_line{0, 5};  // the cell height - 1
inline constexpr uint8_t line_compare_bit9 = 0x40;
}  // namespace MaximumScanLine

namespace PresetRowScan {
inline constexpr BitField row_scan{0, 5};      // the first line's scan line in its cell
inline constexpr BitField byte_panning{5, 2};  // cells the start address moves on by
}  // namespace PresetRowScan

namespace CursorStart {
inline constexpr BitField row_scan_start{0, 5};
inline constexpr uint8_t cursor_off = 0x20;
}  // namespace CursorStart
namespace CursorEnd {
inline constexpr BitField row_scan_end{0, 5};
}  // namespace CursorEnd

namespace VerticalRetraceEnd {
inline constexpr uint8_t protect = 0x80;  // CRTC 00h-07h read only (but Overflow's bit 4)
}  // namespace VerticalRetraceEnd

// Sequencer registers (3C4h index, 3C5h data).
namespace Sequencer {
inline constexpr uint8_t reset = 0x00;
inline constexpr uint8_t clocking_mode = 0x01;
inline constexpr uint8_t map_mask = 0x02;
inline constexpr uint8_t character_map_select = 0x03;
inline constexpr uint8_t memory_mode = 0x04;
inline constexpr uint8_t count = 0x05;
}  // namespace Sequencer

namespace ClockingMode {
inline constexpr uint8_t eight_dot_cells = 0x01;  // 8/9 dot clocks: clear for 9-dot cells
}  // namespace ClockingMode

// Graphics Controller registers (3CEh index, 3CFh data).
namespace Graphics {
inline constexpr uint8_t set_reset = 0x00;
inline constexpr uint8_t enable_set_reset = 0x01;
inline constexpr uint8_t color_compare = 0x02;
inline constexpr uint8_t data_rotate = 0x03;
inline constexpr uint8_t read_map_select = 0x04;
inline constexpr uint8_t graphics_mode = 0x05;
inline constexpr uint8_t miscellaneous = 0x06;
inline constexpr uint8_t color_dont_care = 0x07;
inline constexpr uint8_t bit_mask = 0x08;
inline constexpr uint8_t count = 0x09;
}  // namespace Graphics

// Graphics Miscellaneous (06h): where the processor sees the display memory.
namespace GraphicsMiscellaneous {
inline constexpr BitField memory_map{2, 2};
// Memory map values.
inline constexpr uint8_t a0000_128k = 0;  // A0000h-BFFFFh: the 64 KiB appear twice
inline constexpr uint8_t a0000_64k = 1;
inline constexpr uint8_t b0000_32k = 2;
inline constexpr uint8_t b8000_32k = 3;
}  // namespace GraphicsMiscellaneous

// Attribute Controller registers (3C0h index and data, 3C1h data read). 00h-0Fh are the
// palette.
namespace Attribute {
inline constexpr uint8_t mode_control = 0x10;
inline constexpr uint8_t overscan_color = 0x11;
inline constexpr uint8_t color_plane_enable = 0x12;
inline constexpr uint8_t horizontal_pixel_panning = 0x13;
inline constexpr uint8_t color_select = 0x14;
inline constexpr uint8_t count = 0x15;
// The address (index) written to 3C0h: bits 0-4 the register, bit 5 the palette address
// source, 0 blanking the display while the palette is written.
inline constexpr BitField index{0, 5};
inline constexpr uint8_t palette_address_source = 0x20;
// A palette register (00h-0Fh): bits 0-5 choose the DAC entry of its colour.
inline constexpr BitField dac_entry{0, 6};
}  // namespace Attribute

namespace AttributeModeControl {
inline constexpr uint8_t line_graphics = 0x04;       // dot 8 repeats dot 7 for C0h-DFh
inline constexpr uint8_t blink = 0x08;               // attribute bit 7 blinks, not bright
inline constexpr uint8_t pixel_panning_mode = 0x20;  // no panning below the line compare
}  // namespace AttributeModeControl

namespace HorizontalPelPanning {
inline constexpr BitField pixel_shift{0, 4};  // 8: none; 0-7: 1-8 dots in 9-dot cells
}  // namespace HorizontalPelPanning

// The DAC: 6 bits of red, green and blue; the DAC state read at 3C7h.
inline constexpr uint8_t dac_component_bits = 0x3F;
namespace DacState {
inline constexpr uint8_t writing = 0x00;  // after an index was written to 3C8h
inline constexpr uint8_t reading = 0x03;  // after an index was written to 3C7h
}  // namespace DacState

// A text cell's attribute byte: the foreground in bits 0-3; the background in bits 4-6 and bit 7
// a blink while Attribute Mode Control's blink is on, else the background in bits 4-7.
namespace TextAttribute {
inline constexpr BitField foreground{0, 4};
inline constexpr BitField background{4, 3};
inline constexpr BitField background_without_blink{4, 4};
inline constexpr uint8_t blink = 0x80;
}  // namespace TextAttribute
