#include "platform/vga.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "platform/registers.h"

Vga::Vga() = default;

int32_t Vga::window_offset(uint32_t physical) const {
  switch (GraphicsMiscellaneous::memory_map.of(graphics_[Graphics::miscellaneous])) {
    case GraphicsMiscellaneous::a0000_128k:  // the 64 KiB of text memory appear twice
      return static_cast<int32_t>((physical - 0xA0000) % text_memory_bytes);
    case GraphicsMiscellaneous::a0000_64k:
      return physical < 0xB0000 ? static_cast<int32_t>(physical - 0xA0000) : -1;
    case GraphicsMiscellaneous::b0000_32k:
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

uint8_t Vga::input_status(MachineTime now) {
  const MachineTime in_frame = now % units_per_frame;
  const uint32_t line = static_cast<uint32_t>(in_frame / units_per_line);
  const uint32_t dot = static_cast<uint32_t>(in_frame % units_per_line / units_per_dot);
  const bool display_disabled = line >= active_lines || dot >= active_dots;
  const bool vertical_retrace = line >= retrace_first_line && line <= retrace_last_line;
  return static_cast<uint8_t>((display_disabled ? InputStatus1::display_disabled : 0) |
                              (vertical_retrace ? InputStatus1::vertical_retrace : 0));
}

MachineTime Vga::input_status_change_after(MachineTime now, uint8_t mask) {
  const MachineTime frame_start = now - now % units_per_frame;
  const MachineTime in_frame = now - frame_start;
  MachineTime change = std::numeric_limits<MachineTime>::max();
  if (mask & InputStatus1::vertical_retrace) {
    // It rises at line 412, dot 0 and falls at line 414, dot 0.
    const MachineTime rise = retrace_first_line * units_per_line;
    const MachineTime fall = (retrace_last_line + 1) * units_per_line;
    const MachineTime next = in_frame < rise   ? rise
                             : in_frame < fall ? fall
                                               : units_per_frame + rise;
    change = std::min(change, frame_start + next);
  }
  if (mask & InputStatus1::display_disabled) {
    // In lines 0-399 it rises at dot 720 and falls at the next line's dot 0; from line 400 it
    // stays up to the end of the frame.
    const MachineTime line_start = in_frame - in_frame % units_per_line;
    const MachineTime active_end = line_start + active_dots * units_per_dot;
    MachineTime next = units_per_frame;
    if (line_start < active_lines * units_per_line) {
      if (in_frame < active_end) {
        next = active_end;
      } else if (line_start + units_per_line < active_lines * units_per_line) {
        next = line_start + units_per_line;
      }
    }
    change = std::min(change, frame_start + next);
  }
  return change;
}

uint8_t Vga::read_port(uint16_t port, MachineTime now) {
  switch (port) {
    case Port::attribute_address:
      return attribute_index_;
    case Port::attribute_data_read: {
      const uint8_t index = Attribute::index.of(attribute_index_);
      return index < Attribute::count ? attribute_[index] : 0xFF;
    }
    case Port::sequencer_address:
      return sequencer_index_;
    case Port::sequencer_data:
      return sequencer_index_ < Sequencer::count ? sequencer_[sequencer_index_] : 0xFF;
    case Port::dac_pel_mask:
      return pel_mask_;
    case Port::dac_read_address:  // the DAC state
      return dac_reading_ ? DacState::reading : DacState::writing;
    case Port::dac_write_address:
      return dac_write_index_;
    case Port::dac_data:
      return read_dac_data();
    case Port::misc_output_read:
      return misc_output_;
    case Port::graphics_address:
      return graphics_index_;
    case Port::graphics_data:
      return graphics_index_ < Graphics::count ? graphics_[graphics_index_] : 0xFF;
    case Port::crtc_address:
      return crtc_index_;
    case Port::crtc_data:
      return crtc_index_ < Crtc::count ? crtc_[crtc_index_] : 0xFF;
    case Port::input_status_1:  // the read also puts the attribute flip-flop at the index
      attribute_flip_flop_data_ = false;
      return input_status(now);
    default:
      return 0xFF;
  }
}

void Vga::write_port(uint16_t port, uint8_t value) {
  switch (port) {
    case Port::attribute_address:
      write_attribute(value);
      break;
    case Port::misc_output_write:
      misc_output_ = value;
      break;
    case Port::sequencer_address:
      sequencer_index_ = value;
      break;
    case Port::sequencer_data:
      if (sequencer_index_ < Sequencer::count) sequencer_[sequencer_index_] = value;
      break;
    case Port::dac_pel_mask:
      pel_mask_ = value;
      break;
    case Port::dac_read_address:
      dac_read_index_ = value;
      dac_component_ = 0;
      dac_reading_ = true;
      break;
    case Port::dac_write_address:
      dac_write_index_ = value;
      dac_component_ = 0;
      dac_reading_ = false;
      break;
    case Port::dac_data:
      write_dac_data(value);
      break;
    case Port::graphics_address:
      graphics_index_ = value;
      break;
    case Port::graphics_data:
      if (graphics_index_ < Graphics::count) graphics_[graphics_index_] = value;
      break;
    case Port::crtc_address:
      crtc_index_ = value;
      break;
    case Port::crtc_data:
      write_crtc(value);
      break;
    default:  // 3DAh written is Feature Control, which nothing here uses
      break;
  }
}

void Vga::write_crtc(uint8_t value) {
  if (crtc_index_ >= Crtc::count) return;
  const bool protect = (crtc_[Crtc::vertical_retrace_end] & VerticalRetraceEnd::protect) != 0;
  if (protect && crtc_index_ <= Crtc::overflow) {
    if (crtc_index_ == Crtc::overflow) {
      constexpr uint8_t bit8 = Overflow::line_compare_bit8;
      crtc_[Crtc::overflow] =
          static_cast<uint8_t>((crtc_[Crtc::overflow] & ~bit8) | (value & bit8));
    }
    return;
  }
  crtc_[crtc_index_] = value;
}

void Vga::write_attribute(uint8_t value) {
  if (!attribute_flip_flop_data_) {
    attribute_index_ = value & (Attribute::index.mask() | Attribute::palette_address_source);
  } else if (Attribute::index.of(attribute_index_) < Attribute::count) {
    attribute_[Attribute::index.of(attribute_index_)] = value;
  }
  attribute_flip_flop_data_ = !attribute_flip_flop_data_;
}

// Red, green, blue, then the next entry.
void Vga::write_dac_data(uint8_t value) {
  dac_[dac_write_index_][dac_component_] = value & dac_component_bits;
  if (++dac_component_ == 3) {
    dac_component_ = 0;
    ++dac_write_index_;
  }
}

uint8_t Vga::read_dac_data() {
  const uint8_t value = dac_[dac_read_index_][dac_component_];
  if (++dac_component_ == 3) {
    dac_component_ = 0;
    ++dac_read_index_;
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
  s.start_address =
      static_cast<uint16_t>(crtc_[Crtc::start_address_high] << 8 | crtc_[Crtc::start_address_low]);
  s.offset = crtc_[Crtc::offset];
  s.preset_row_scan = crtc_[Crtc::preset_row_scan];
  s.max_scan_line = crtc_[Crtc::maximum_scan_line];
  const bool bit8 = (crtc_[Crtc::overflow] & Overflow::line_compare_bit8) != 0;
  const bool bit9 = (crtc_[Crtc::maximum_scan_line] & MaximumScanLine::line_compare_bit9) != 0;
  s.line_compare = static_cast<uint16_t>(crtc_[Crtc::line_compare] | bit8 << 8 | bit9 << 9);
  s.pel_panning = attribute_[Attribute::horizontal_pixel_panning];
  s.mode_control = attribute_[Attribute::mode_control];
  s.display_enabled = (attribute_index_ & Attribute::palette_address_source) != 0;
  s.blink_phase = blink_counter_ % 32;
  for (int i = 0; i < 16; ++i) s.palette[i] = dac(Attribute::dac_entry.of(attribute_[i]));
  return s;
}

DisplayState Vga::begin_retrace() {
  const DisplayState state = display_state();
  ++blink_counter_;
  return state;
}
