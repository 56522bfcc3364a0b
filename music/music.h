// The speaker music: a timer-interrupt player that sends one PIT divisor of music_track to
// timer channel 2 on every tick of a re-programmed channel 0 (1193182 / 19912, about 59.92 Hz).
#pragma once

#include <cstdint>

#include "platform/program_api.h"

inline constexpr uint16_t music_timer_divisor = 19912;  // 4DC8h

// The player's fixed variables, with their load values.
struct MusicVariables {
  uint16_t music_position = 0;      // byte offset in music_track of the divisor sent last
  uint16_t music_loop_end = 15672;  // 3D38h: 7836 entries are played, then entry 0 again
  InterruptHandler saved_timer_vector = nullptr;
};
extern MusicVariables music;
void music_load();

void music_start();  // timer_install, then speaker_on
void music_stop();   // speaker_off, then timer_restore
void timer_install();
void timer_restore();
void speaker_on();
void speaker_off();
// The INT 8 handler.
void music_tick();
