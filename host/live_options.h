// What the live front-ends (window and terminal) are asked for on the command line.
#pragma once

#include <cstdint>

#include "live/show_facts.h"

struct LiveOptions {
  bool mute = false;
  int scale = 0;  // 0: fit the screen
  bool fullscreen = false;
  ShowFacts show;  // the show's scenes and length, for the timeline and the inspector
};
