// The register values of BIOS video mode 3 (80x25 colour text, 720x400, 9-dot cells).
#pragma once

#include <array>
#include <cstdint>

#include "platform/registers.h"

inline constexpr uint8_t mode3_misc_output = 0x67;
inline constexpr std::array<uint8_t, 5> mode3_sequencer = {0x03, 0x00, 0x03, 0x00, 0x02};
static_assert((mode3_sequencer[Sequencer::clocking_mode] & ClockingMode::eight_dot_cells) == 0,
              "mode 3 has 9-dot cells, the only width the composer draws");
// Miscellaneous (06h) = 0Eh: text memory at B8000h, 32 KiB.
inline constexpr std::array<uint8_t, 9> mode3_graphics = {0x00, 0x00, 0x00, 0x00, 0x00,
                                                          0x10, 0x0E, 0x0F, 0xFF};
// 00h-0Fh the palette (colour 6 to DAC entry 14h, brown); 10h-13h: line graphics and blink on,
// panning mode off, overscan 0, all planes, panning 8 (no shift). 14h is written as 0 after.
inline constexpr std::array<uint8_t, 21> mode3_attribute = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
// 11h bit 7 locks 00h-07h; 09h = 4Fh (line compare bit 9 set, 16-line cells); 0Ah-0Bh cursor
// lines 13-14; 13h = 28h (rows of 80 cells); 18h with 07h bit 4 and 09h bit 6: line compare 3FFh.
inline constexpr std::array<uint8_t, 25> mode3_crtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};

struct Rgb6 {
  uint8_t r, g, b;
};
// DAC entries 00h-3Fh: each of red, green, blue is 2Ah for its primary bit (2, 1, 0) plus 15h
// for its secondary bit (5, 4, 3).
constexpr Rgb6 mode3_dac_entry(uint8_t e) {
  const auto level = [e](int primary, int secondary) {
    return static_cast<uint8_t>(((e >> primary) & 1) * 0x2A + ((e >> secondary) & 1) * 0x15);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}
