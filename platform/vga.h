// The VGA in colour text mode: its registers by the IBM names and indices, its 64 KiB of text
// memory (32768 cells, character then attribute), the processor's window onto that memory as
// the Graphics Controller's memory map decides it, and Input Status #1 as a function of time.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"
#include "platform/composer.h"
#include "platform/registers.h"

class Vga {
 public:
  Vga();

  // I/O ports 3C0h-3CFh and 3D4h-3DAh. `now` is the time of the access (for 3DAh).
  uint8_t read_port(uint16_t port, MachineTime now);
  void write_port(uint16_t port, uint8_t value);

  // The processor's view: a physical address in A0000h-BFFFFh. Addresses outside the
  // selected memory map read FFh and drop writes, as on the adapter.
  uint8_t read_memory(uint32_t physical);
  void write_memory(uint32_t physical, uint8_t value);

  // Vertical timing. Line 0, dot 0 of frame n is at n * units_per_frame.
  static MachineTime next_retrace_start(MachineTime now);
  // Input Status #1's bits 0 (display disabled) and 3 (vertical retrace) at `now`.
  static uint8_t input_status(MachineTime now);
  // The first moment after `now` at which Input Status #1's bits under `mask` differ from
  // theirs at `now`; never (UINT64_MAX) for bits that do not change.
  static MachineTime input_status_change_after(MachineTime now, uint8_t mask);

  // The display as it stands now, with the blink phase of the frame composed next.
  DisplayState display_state() const;
  // At the start of each vertical retrace: the frame's state, then the blink counter advances.
  DisplayState begin_retrace();

  const uint8_t* text_memory() const { return text_memory_.data(); }
  uint8_t* text_memory() { return text_memory_.data(); }

  // Register files, by index, for the video BIOS and for tests.
  uint8_t crtc(uint8_t index) const { return crtc_[index]; }
  uint8_t sequencer(uint8_t index) const { return sequencer_[index]; }
  uint8_t graphics(uint8_t index) const { return graphics_[index]; }
  uint8_t attribute(uint8_t index) const { return attribute_[index]; }
  uint8_t misc_output() const { return misc_output_; }
  uint8_t attribute_index() const { return attribute_index_; }
  bool attribute_flip_flop_data() const { return attribute_flip_flop_data_; }
  Rgb dac(uint8_t entry) const;

 private:
  void write_crtc(uint8_t value);
  void write_attribute(uint8_t value);
  void write_dac_data(uint8_t value);
  uint8_t read_dac_data();
  // Offset into text memory of a processor address, or -1 outside the map.
  int32_t window_offset(uint32_t physical) const;

  std::array<uint8_t, text_memory_bytes> text_memory_{};
  std::array<uint8_t, Crtc::count> crtc_{};
  std::array<uint8_t, Sequencer::count> sequencer_{};
  std::array<uint8_t, Graphics::count> graphics_{};
  std::array<uint8_t, Attribute::count> attribute_{};
  std::array<std::array<uint8_t, 3>, 256> dac_{};  // 6-bit red, green, blue
  uint8_t misc_output_ = 0;
  uint8_t crtc_index_ = 0;
  uint8_t sequencer_index_ = 0;
  uint8_t graphics_index_ = 0;
  uint8_t attribute_index_ = 0;
  bool attribute_flip_flop_data_ = false;
  uint8_t pel_mask_ = 0xFF;
  uint8_t dac_write_index_ = 0, dac_read_index_ = 0;
  uint8_t dac_component_ = 0;  // 0 red, 1 green, 2 blue
  bool dac_reading_ = false;   // the index last written was the read index (3C7h)
  uint8_t blink_counter_ = 0;
};
