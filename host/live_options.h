// What the live front-ends (window and terminal) are asked for on the command line.
#pragma once

#include <cstdint>
#include <vector>

#include "host/inspector.h"

struct LiveOptions {
  bool mute = false;
  int scale = 0;  // 0: fit the screen
  bool fullscreen = false;
  std::vector<InspectorScene> scenes;  // the show's scenes, for the inspector (F12) and timeline
  int32_t last_pass = 0;               // the show's last pass, for the timeline
};
