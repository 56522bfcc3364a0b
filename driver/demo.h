// The show's driver: start-up, the scene table, the frame loop, shut-down and the farewell.
#pragma once

#include <cstdint>

// One row of scene_table. The scene ends when frame_count reaches `frames`, so its tick runs
// frames + 1 times. The intro carries the label and never shows it (the host's timeline and
// inspector name the scenes by it).
struct Scene {
  uint16_t frames;
  const char* label;
  void (*setup)();
  void (*enter)();
  void (*tick)();
};

extern const Scene scene_table[3];
extern const char farewell_message[];

// The program's entry: returns its exit code, 0 on every path.
int demo_main();
void demo_setup_scenes();

// A program load: every module's fixed variables back to their load values, as DOS gives each
// run a fresh image.
void program_load();
