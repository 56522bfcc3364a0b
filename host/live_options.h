// What the live front-ends (window and terminal) are asked for on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/show_script.h"

struct LiveOptions {
  std::vector<ShotRequest> shots;
  std::optional<int32_t> key_at_pass;
  bool mute = false;
  int scale = 0;  // 0: fit the screen
  bool fullscreen = false;
};
