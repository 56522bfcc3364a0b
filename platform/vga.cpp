#include "platform/vga.h"

#include <cstddef>

Vga::Vga() = default;

int32_t Vga::window_offset(uint32_t physical) const {
  // Graphics Controller Miscellaneous (06h) bits 2-3: the memory map.
  switch ((graphics_[0x06] >> 2) & 3) {
    case 0:  // A0000h, 128 KiB: the 64 KiB of text memory appear twice
      return static_cast<int32_t>((physical - 0xA0000) & 0xFFFF);
    case 1:  // A0000h, 64 KiB
      return physical < 0xB0000 ? static_cast<int32_t>(physical - 0xA0000) : -1;
    case 2:  // B0000h, 32 KiB
      return physical >= 0xB0000 && physical < 0xB8000 ? static_cast<int32_t>(physical - 0xB0000)
                                                       : -1;
    default:  // B8000h, 32 KiB
      return physical >= 0xB8000 ? static_cast<int32_t>(physical - 0xB8000) : -1;
  }
}

uint8_t Vga::read_memory(uint32_t physical) {
  const int32_t offset = window_offset(physical);
  return offset < 0 ? 0xFF : text_memory_[static_cast<std::size_t>(offset)];
}

void Vga::write_memory(uint32_t physical, uint8_t value) {
  const int32_t offset = window_offset(physical);
  if (offset >= 0) text_memory_[static_cast<std::size_t>(offset)] = value;
}

MachineTime Vga::next_retrace_start(MachineTime now) {
  const MachineTime frame_start = now - now % units_per_frame;
  const MachineTime retrace = frame_start + retrace_first_line * units_per_line;
  return retrace > now ? retrace : retrace + units_per_frame;
}

uint8_t Vga::read_port(uint16_t port, MachineTime now) {
  switch (port) {
    case 0x3C0:  // Attribute Controller address
      return attribute_index_;
    case 0x3C1:  // Attribute Controller data read
      return (attribute_index_ & 0x1F) < attribute_registers ? attribute_[attribute_index_ & 0x1F]
                                                             : 0xFF;
    case 0x3C4:
      return sequencer_index_;
    case 0x3C5:
      return sequencer_index_ < sequencer_registers ? sequencer_[sequencer_index_] : 0xFF;
    case 0x3C6:  // DAC PEL mask
      return pel_mask_;
    case 0x3C7:  // DAC state: 3 after a read index was set, 0 after a write index
      return dac_component_ & 0x80 ? 0x03 : 0x00;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9:
      return read_dac_data();
    case 0x3CC:  // Miscellaneous Output, read
      return misc_output_;
    case 0x3CE:
      return graphics_index_;
    case 0x3CF:
      return graphics_index_ < graphics_registers ? graphics_[graphics_index_] : 0xFF;
    case 0x3D4:
      return crtc_index_;
    case 0x3D5:
      return crtc_index_ < crtc_registers ? crtc_[crtc_index_] : 0xFF;
    case 0x3DA: {  // Input Status #1; the read also puts the attribute flip-flop at the index
      attribute_flip_flop_data_ = false;
      const MachineTime in_frame = now % units_per_frame;
      const uint32_t line = static_cast<uint32_t>(in_frame / units_per_line);
      const uint32_t dot = static_cast<uint32_t>(in_frame % units_per_line / units_per_dot);
      const bool display_disabled = line >= active_lines || dot >= active_dots;
      const bool vertical_retrace = line >= retrace_first_line && line <= retrace_last_line;
      return static_cast<uint8_t>((display_disabled ? 0x01 : 0) | (vertical_retrace ? 0x08 : 0));
    }
    default:
      return 0xFF;
  }
}

void Vga::write_port(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C0:
      write_attribute(value);
      break;
    case 0x3C2:  // Miscellaneous Output, write
      misc_output_ = value;
      break;
    case 0x3C4:
      sequencer_index_ = value;
      break;
    case 0x3C5:
      if (sequencer_index_ < sequencer_registers) sequencer_[sequencer_index_] = value;
      break;
    case 0x3C6:
      pel_mask_ = value;
      break;
    case 0x3C7:  // DAC read index
      dac_read_index_ = value;
      dac_component_ = 0x80;
      break;
    case 0x3C8:  // DAC write index
      dac_write_index_ = value;
      dac_component_ = 0;
      break;
    case 0x3C9:
      write_dac_data(value);
      break;
    case 0x3CE:
      graphics_index_ = value;
      break;
    case 0x3CF:
      if (graphics_index_ < graphics_registers) graphics_[graphics_index_] = value;
      break;
    case 0x3D4:
      crtc_index_ = value;
      break;
    case 0x3D5:
      write_crtc(value);
      break;
    default:  // 3DAh written is Feature Control, which nothing here uses
      break;
  }
}

void Vga::write_crtc(uint8_t value) {
  if (crtc_index_ >= crtc_registers) return;
  // Vertical Retrace End (11h) bit 7 write-protects 00h-07h, all but Overflow bit 4 (line
  // compare bit 8).
  const bool protect = (crtc_[0x11] & 0x80) != 0;
  if (protect && crtc_index_ <= 0x07) {
    if (crtc_index_ == 0x07)
      crtc_[0x07] = static_cast<uint8_t>((crtc_[0x07] & ~0x10) | (value & 0x10));
    return;
  }
  crtc_[crtc_index_] = value;
}

void Vga::write_attribute(uint8_t value) {
  if (!attribute_flip_flop_data_) {
    // Index, with bit 5 the palette address source: 0 blanks the display.
    attribute_index_ = value & 0x3F;
  } else if ((attribute_index_ & 0x1F) < attribute_registers) {
    attribute_[attribute_index_ & 0x1F] = value;
  }
  attribute_flip_flop_data_ = !attribute_flip_flop_data_;
}

void Vga::write_dac_data(uint8_t value) {
  dac_[dac_write_index_][dac_component_ & 3] = value & 0x3F;
  if ((dac_component_ & 3) == 2) {
    dac_component_ &= 0x80;
    ++dac_write_index_;
  } else {
    ++dac_component_;
  }
}

uint8_t Vga::read_dac_data() {
  const uint8_t value = dac_[dac_read_index_][dac_component_ & 3];
  if ((dac_component_ & 3) == 2) {
    dac_component_ &= 0x80;
    ++dac_read_index_;
  } else {
    ++dac_component_;
  }
  return value;
}

Rgb Vga::dac(uint8_t entry) const {
  const auto eight_bit = [](uint8_t six_bit) { return static_cast<uint8_t>(six_bit * 255 / 63); };
  const uint8_t masked = entry & pel_mask_;
  return {eight_bit(dac_[masked][0]), eight_bit(dac_[masked][1]), eight_bit(dac_[masked][2])};
}

DisplayState Vga::display_state() const {
  DisplayState s;
  s.start_address = static_cast<uint16_t>(crtc_[0x0C] << 8 | crtc_[0x0D]);
  s.offset = crtc_[0x13];
  s.preset_row_scan = crtc_[0x08];
  s.max_scan_line = crtc_[0x09];
  // Line compare: 18h bits 0-7, Overflow (07h) bit 4 is bit 8, Maximum Scan Line bit 6 is bit 9.
  s.line_compare =
      static_cast<uint16_t>(crtc_[0x18] | (crtc_[0x07] & 0x10) << 4 | (crtc_[0x09] & 0x40) << 3);
  s.pel_panning = attribute_[0x13];
  s.mode_control = attribute_[0x10];
  s.display_enabled = (attribute_index_ & 0x20) != 0;
  s.blink_phase = blink_counter_ & 31;
  for (int i = 0; i < 16; ++i) s.palette[i] = dac(attribute_[i] & 0x3F);
  return s;
}

DisplayState Vga::begin_retrace() {
  const DisplayState state = display_state();
  ++blink_counter_;
  return state;
}
