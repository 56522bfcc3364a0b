// What a live show knows of the show it plays: its scenes, by their names in the intro's scene
// table and the pass each begins at, and its last pass. The loader reads them from the scene
// table (app/loader.h); nothing else types them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

struct ShowScene {
  std::string name;
  int32_t first_pass;
};

struct ShowFacts {
  std::vector<ShowScene> scenes;
  int32_t last_pass = 0;  // the status check after it finds the show over
};

// A second of the show in whole passes (the frame rate, 28322000 / 404100 Hz, is 70.086): the
// stride of the steps that go a second at a time.
inline constexpr int32_t passes_per_second =
    static_cast<int32_t>(units_per_second / units_per_frame);
