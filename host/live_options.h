// What the live front-ends (window and terminal) are asked for on the command line.
#pragma once

#include <cstdint>
#include <vector>

#include "host/crt_look.h"
#include "host/inspector.h"
#include "platform/speaker_cone.h"

struct LiveOptions {
  bool mute = false;
  int scale = 0;  // 0: fit the screen
  bool fullscreen = false;
  std::vector<InspectorScene> scenes;     // the show's scenes, for the inspector (F12) and timeline
  int32_t last_pass = 0;                  // the show's last pass, for the timeline
  PictureLook look = PictureLook::sharp;  // --look: CrtLook (CPU), CrtLookTextures (GPU)
  SpeakerSound speaker = SpeakerSound::flat;  // --speaker: SpeakerCone on the live sound
};
