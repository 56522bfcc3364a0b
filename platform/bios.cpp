#include "platform/bios.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/machine.h"
#include "platform/mode3.h"
#include "platform/registers.h"

namespace {

void write_word(Machine& m, uint32_t physical, uint16_t value) {
  m.bus_write(physical, static_cast<uint8_t>(value));
  m.bus_write(physical + 1, static_cast<uint8_t>(value >> 8));
}

uint16_t read_word(Machine& m, uint32_t physical) {
  return static_cast<uint16_t>(m.bus_read(physical) | m.bus_read(physical + 1) << 8);
}

void out(Machine& m, uint16_t port, uint8_t value) {
  m.bus_out(port, value, m.source());
}

// A register group's values from index 0 up, each index written before its value (the
// attribute controller takes both at one port, its flip-flop telling them apart).
template <size_t count>
void out_indexed(Machine& m, uint16_t index_port, uint16_t data_port,
                 const std::array<uint8_t, count>& values) {
  for (size_t index = 0; index < count; ++index) {
    out(m, index_port, static_cast<uint8_t>(index));
    out(m, data_port, values[index]);
  }
}

// A full mode 3 set, in the order a VGA BIOS programs it.
void set_mode3(Machine& m, bool clear_screen) {
  // DAC: the 64 entries of the text palette, PEL mask FFh.
  out(m, Port::dac_pel_mask, 0xFF);
  out(m, Port::dac_write_address, 0x00);
  for (int entry = 0; entry < 64; ++entry) {
    const Rgb6 c = mode3_dac_entry(static_cast<uint8_t>(entry));
    out(m, Port::dac_data, c.r);
    out(m, Port::dac_data, c.g);
    out(m, Port::dac_data, c.b);
  }
  // Attribute Controller 00h-13h, then 14h = 0; index bit 5 stays clear, so the screen is
  // blank until the end of the set.
  m.bus_in(Port::input_status_1, m.source());
  out_indexed(m, Port::attribute_address, Port::attribute_address, mode3_attribute);
  out_indexed(m, Port::sequencer_address, Port::sequencer_data, mode3_sequencer);
  out_indexed(m, Port::graphics_address, Port::graphics_data, mode3_graphics);
  // Unlock CRTC 00h-07h, then 00h-18h (11h locks them again).
  out(m, Port::crtc_address, Crtc::vertical_retrace_end);
  out(m, Port::crtc_data, 0x00);
  out_indexed(m, Port::crtc_address, Port::crtc_data, mode3_crtc);
  out(m, Port::misc_output_write, mode3_misc_output);
  // Display on: attribute index with the palette address source bit.
  m.bus_in(Port::input_status_1, m.source());
  out(m, Port::attribute_address, Attribute::palette_address_source);
  if (clear_screen) {
    for (uint32_t cell = 0; cell < 16384; ++cell) {
      m.bus_write(0xB8000 + 2 * cell, 0x20);
      m.bus_write(0xB8000 + 2 * cell + 1, 0x07);
    }
  }
  // The 8x16 font into plane 2: 256 glyphs of 32 bytes' room, 16 of them written. The glyphs
  // themselves are the adapter's character generator here; the load costs its time.
  m.spend(MachineTime{256} * 16 * memory_access_units);
  m.bus_write(bda_video_mode, 0x03);
  write_word(m, bda_columns, 80);
  write_word(m, bda_cursor_position, 0);
  write_word(
      m, bda_cursor_shape,
      static_cast<uint16_t>(mode3_crtc[Crtc::cursor_start] << 8 | mode3_crtc[Crtc::cursor_end]));
  write_word(m, bda_crtc_port, Port::crtc_address);
  m.bus_write(bda_rows, 24);
  m.bus_write(bda_char_height, 16);
}

// Function 01h: CH the first scan line and the bit that hides the cursor, as CRTC Cursor Start
// has them; CL the last line.
void set_cursor_shape(Machine& m, uint8_t ch, uint8_t cl) {
  write_word(m, bda_cursor_shape, static_cast<uint16_t>(ch << 8 | cl));
  out(m, Port::crtc_address, Crtc::cursor_start);
  out(m, Port::crtc_data, ch & (CursorStart::row_scan_start.mask() | CursorStart::cursor_off));
  out(m, Port::crtc_address, Crtc::cursor_end);
  out(m, Port::crtc_data, cl & CursorEnd::row_scan_end.mask());
}

// Function 00h: AL bit 7 keeps the display memory as it is.
constexpr uint8_t keep_display_memory = 0x80;

// Function 02h on page 0: the position in the BIOS data area, and the adapter's cursor there.
void set_cursor_position(Machine& m, uint8_t row, uint8_t column) {
  write_word(m, bda_cursor_position, static_cast<uint16_t>(row << 8 | column));
  const uint16_t cell = static_cast<uint16_t>(row * read_word(m, bda_columns) + column);
  out(m, Port::crtc_address, Crtc::cursor_location_high);
  out(m, Port::crtc_data, static_cast<uint8_t>(cell >> 8));
  out(m, Port::crtc_address, Crtc::cursor_location_low);
  out(m, Port::crtc_data, static_cast<uint8_t>(cell));
}

// Page 0 one row up, the bottom row blank.
void scroll_up(Machine& m, int columns, int rows) {
  const uint32_t page = 0xB8000;
  const uint32_t row_bytes = 2u * static_cast<uint32_t>(columns);
  for (uint32_t at = 0; at < row_bytes * static_cast<uint32_t>(rows - 1); ++at) {
    m.bus_write(page + at, m.bus_read(page + row_bytes + at));
  }
  const uint32_t bottom = page + row_bytes * static_cast<uint32_t>(rows - 1);
  for (uint32_t column = 0; column < static_cast<uint32_t>(columns); ++column) {
    m.bus_write(bottom + 2 * column, ' ');
    m.bus_write(bottom + 2 * column + 1, 0x07);
  }
}

}  // namespace

void bios_teletype(Machine& m, uint8_t character) {
  const int columns = read_word(m, bda_columns);
  const int rows = m.bus_read(bda_rows) + 1;
  const uint16_t position = read_word(m, bda_cursor_position);
  int row = std::min(position >> 8, rows - 1);
  int column = std::min(position & 0xFF, columns - 1);
  switch (character) {
    case '\r':
      column = 0;
      break;
    case '\n':
      ++row;
      break;
    case '\b':
      if (column > 0) --column;
      break;
    case '\a':
      return;
    default:
      m.bus_write(0xB8000 + 2u * static_cast<uint32_t>(row * columns + column), character);
      if (++column == columns) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row == rows) {
    scroll_up(m, columns, rows);
    row = rows - 1;
  }
  set_cursor_position(m, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

void bios_video_service(Machine& m, BiosRegisters& r) {
  switch (r.ah) {
    case 0x00: {
      const uint8_t mode = r.al & ~keep_display_memory;
      if (mode == 0x02 || mode == 0x03) set_mode3(m, (r.al & keep_display_memory) == 0);
      break;
    }
    case 0x01:
      set_cursor_shape(m, r.ch, r.cl);
      break;
    case 0x03: {
      const uint16_t shape = read_word(m, bda_cursor_shape);
      const uint16_t position = read_word(m, bda_cursor_position + 2u * (r.bh & 7));
      r.ch = static_cast<uint8_t>(shape >> 8);
      r.cl = static_cast<uint8_t>(shape);
      r.dh = static_cast<uint8_t>(position >> 8);
      r.dl = static_cast<uint8_t>(position);
      break;
    }
    case 0x0E:
      bios_teletype(m, r.al);
      break;
    default:
      break;
  }
}

void bios_timer_interrupt(Machine& m) {
  uint32_t count = static_cast<uint32_t>(read_word(m, bda_timer_count)) |
                   static_cast<uint32_t>(read_word(m, bda_timer_count + 2)) << 16;
  // 1800B0h ticks of 65536 / 1193182 s make a day.
  if (++count >= 0x1800B0) {
    count = 0;
    m.bus_write(bda_timer_overflow, 1);
  }
  write_word(m, bda_timer_count, static_cast<uint16_t>(count));
  write_word(m, bda_timer_count + 2, static_cast<uint16_t>(count >> 16));
  out(m, Port::pic_command, pic_end_of_interrupt);
}

void bios_power_on(Machine& m) {
  // Timer channel 0: the rate generator at 65536, 18.2 interrupts a second; channel 2: the beep's
  // square wave, 1193182 / 1331 Hz, gated off.
  using namespace PitControlWord;
  out(m, Port::pit_mode_control, mode_byte(0, low_then_high, rate_generator));  // 34h
  out(m, Port::pit_channel0, 0x00);
  out(m, Port::pit_channel0, 0x00);
  constexpr uint16_t beep_divisor = 1331;
  out(m, Port::pit_mode_control, mode_byte(2, low_then_high, square_wave));  // B6h
  out(m, Port::pit_channel2, static_cast<uint8_t>(beep_divisor));
  out(m, Port::pit_channel2, beep_divisor >> 8);
  m.dos_set_vector(0x08, InterruptVector{nullptr, bios_timer_interrupt});
  BiosRegisters r;
  r.ah = 0x00;
  r.al = 0x03;
  bios_video_service(m, r);
}
