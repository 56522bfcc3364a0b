// What the live front-ends (window and terminal) are asked for on the command line.
#pragma once

#include <cstdint>
#include <optional>

#include "live/show_facts.h"

struct LiveOptions {
  bool mute = false;
  int scale = 0;  // 0: fit the screen
  bool fullscreen = false;
  ShowFacts show;                 // the show's scenes and length, for the timeline and inspector
  std::optional<int32_t> key_at;  // --key-at: the scripted key's pass, which no move goes past
};
