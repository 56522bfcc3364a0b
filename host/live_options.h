// What the live front-ends (window and terminal) are asked for on the command line.
#pragma once

struct LiveOptions {
  bool mute = false;
  int scale = 0;  // 0: fit the screen
  bool fullscreen = false;
};
