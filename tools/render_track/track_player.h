// Plays music_track onto a SpeakerSynth the way the machine does, for listening and measuring
// without the rest of the machine: on every timer tick (music_timer_divisor PIT clocks, as the
// intro programs channel 0) the next divisor goes to PIT channel 2, whose mode-3 square drives
// the speaker with its gate open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "music/music.h"
#include "platform/speaker_synth.h"

class TrackPlayer {
 public:
  // loop_entries: the player wraps to entry 0 after entry loop_entries - 1.
  TrackPlayer(std::span<const uint16_t> track, size_t loop_entries);

  // Runs ticks timer ticks, rendering the speaker into out. The first tick sends entry 1, as the
  // player's position moves before it reads.
  void play_ticks(size_t ticks, SpeakerSynth& synth, std::vector<int16_t>& out);

  // Entry of the divisor sent last.
  size_t position() const { return position_; }

 private:
  std::span<const uint16_t> track_;
  size_t loop_entries_;
  size_t position_ = 0;
  uint64_t clock_ = 0;
  // Channel 2: a mode-3 square, high for (d + 1) / 2 clocks and low for d / 2. A new divisor
  // takes effect at the end of the half cycle that is running, as the 8254 reloads its count
  // there.
  uint32_t divisor_ = 0;
  uint64_t next_edge_clock_ = 0;
  int level_ = 0;
};
