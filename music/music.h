// The speaker music: a timer-interrupt player that sends one PIT divisor of music_track to
// timer channel 2 on every tick of a re-programmed channel 0 (1193182 / 19912, about 59.92 Hz).
#pragma once

#include <cstdint>

#include "assets/bank.h"
#include "platform/program_api.h"

inline constexpr uint16_t music_timer_divisor = 19912;  // 4DC8h

// The player's fixed variables, with their load values.
struct MusicVariables {
  uint16_t music_position = 0;  // byte offset in music_track of the divisor sent last
  // 3D38h: the byte offset of the entry after the last one played; entry 0 follows instead.
  uint16_t music_loop_end = static_cast<uint16_t>(2 * music_loop_entries);
  SavedInterruptVector saved_timer_vector{};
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
