#include "tools/render_track/track_player.h"

TrackPlayer::TrackPlayer(std::span<const uint16_t> track, size_t loop_entries)
    : track_(track), loop_entries_(loop_entries) {}

void TrackPlayer::play_ticks(size_t ticks, SpeakerSynth& synth, std::vector<int16_t>& out) {
  for (size_t tick = 0; tick < ticks; ++tick) {
    position_ = position_ + 1 == loop_entries_ ? 0 : position_ + 1;
    const uint16_t entry = track_[position_];
    const bool first_divisor = divisor_ == 0;
    divisor_ = entry == 0 ? 65536 : entry;  // a count of 0 is 65536 on the 8254
    if (first_divisor) {
      next_edge_clock_ = clock_;
    }
    const uint64_t tick_end = clock_ + music_timer_divisor;
    while (next_edge_clock_ < tick_end) {
      level_ ^= 1;
      synth.set_level(next_edge_clock_, level_);
      next_edge_clock_ += level_ ? (divisor_ + 1) / 2 : divisor_ / 2;
    }
    clock_ = tick_end;
    synth.render_until(clock_, out);
  }
}
