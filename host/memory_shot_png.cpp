// The memory picture as a file: the picture, a title and the registers in plain text.
#include <cstdio>

#include "host/inspector.h"
#include "host/memory_shot.h"
#include "host/png_writer.h"
#include "platform/machine.h"

namespace {

std::string hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", value & 0xFFFF);
  return text;
}

}  // namespace

bool write_memory_shot(AtomicFile& file, const Machine& machine, int32_t pass, std::string& error) {
  const DisplayState state = machine.vga().display_state();
  const RgbaImage image = draw_memory_shot(state, machine.vga().text_memory());
  const uint32_t row_cells = memory_row_cells(state);
  std::string registers = "pass " + std::to_string(pass) + "\n";
  for (const RegisterLine& line : describe_registers(RegisterValues::of(machine))) {
    registers += line.name + " = " + line.value + ": " + line.meaning + "\n";
  }
  registers += "memory picture: rows of " + std::to_string(row_cells) + " cells, " +
               std::to_string(memory_cell_width) + " x " + std::to_string(memory_cell_height) +
               " dots a cell, blink phase " + std::to_string(state.blink_phase) + " of 32\n";
  for (const ShownRegion& region : shown_regions(state)) {
    registers += std::string(region.lower ? "lower" : "upper") +
                 " region: " + std::to_string(region.lines) + " lines from cell " +
                 hex4(region.first_cell) + " (glyph line " + std::to_string(region.first_line) +
                 ", " + std::to_string(region.dot_shift) + " dots shifted)\n";
  }
  const std::vector<PngText> texts = {
      {"Title", "vgaintro: the whole text memory after pass " + std::to_string(pass)},
      {"Registers", registers},
  };
  return write_rgb_png(file, image.width, image.height, image.rgb(), error, texts);
}
