// A fresh machine in the state the driver leaves before a scene: mode 3, the 64 KiB window
// mapped at A000h, the program's variables at their load values.
#pragma once

#include "display/vga.h"
#include "display/video_bios.h"
#include "driver/demo.h"
#include "machine_fixture.h"

class SceneTest : public MachineTest {
 protected:
  SceneTest() {
    program_load();
    bios_set_video_mode(3);
    bios_set_cursor_shape(0, 0);
    vga_map_memory(1);
    vga_set_start_address(0);
  }
  const uint8_t* memory() const { return machine_.vga().text_memory(); }
  uint8_t character(size_t cell) const { return memory()[2 * cell]; }
  uint8_t attribute(size_t cell) const { return memory()[2 * cell + 1]; }
};
