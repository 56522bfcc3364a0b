// What the live front-ends (window and terminal) are asked for on the command line.
#pragma once

#include <cstdint>

#include "host/crt_look.h"
#include "live/live_show.h"
#include "live/show_facts.h"
#include "platform/speaker_cone.h"

struct LiveOptions {
  bool mute = false;
  int scale = 0;  // 0: fit the screen
  bool fullscreen = false;
  ShowFacts show;  // the show's scenes and length, for the timeline and the inspector
  PictureLook look = PictureLook::sharp;      // --look: CrtLook (CPU), CrtLookTextures (GPU)
  SpeakerSound speaker = SpeakerSound::flat;  // --speaker: the cone on the live sound

  // The live show's options for this front-end, its sound through the cone with --speaker cone
  // (standing at `cone_from`, or at rest).
  LiveShowOptions show_options(const std::optional<SpeakerCone>& cone_from) const {
    LiveShowOptions o;
    o.show = show;
    if (speaker == SpeakerSound::cone) o.cone = cone_from.value_or(SpeakerCone());
    return o;
  }
};
