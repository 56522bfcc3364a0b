// render_track OUTPUT.wav [TICKS]: the tune as the program plays it, for listening to it and
// looking at its spectrogram. A fresh machine runs the intro's own music player and nothing else:
// music_start re-programs the timer, and on every tick its interrupt handler music_tick sends
// the next divisor of the embedded music_track to timer channel 2, whose square wave drives the
// speaker; the speaker synthesiser turns that into the WAV. TICKS defaults to one pass of the
// played loop (music_loop_entries ticks, 130.77 s). To hear an edited score, build (the build
// compiles lantern_road.score into the bank) and render again.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "assets/bank.h"
#include "host/sound_file.h"
#include "music/music.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: render_track OUTPUT.wav [TICKS]\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long ticks = argc == 3 ? std::strtoul(argv[2], &end, 10) : music_loop_entries;
  if (argc == 3 && (end == argv[2] || *end != '\0')) {
    std::fprintf(stderr, "render_track: error: TICKS is a number of timer ticks, not '%s'\n",
                 argv[2]);
    return 2;
  }
  Machine machine;
  std::string error;
  const std::unique_ptr<SoundFile> sound = SoundFile::open(machine, argv[1], error);
  if (!sound) {
    std::fprintf(stderr, "render_track: error: %s\n", error.c_str());
    return 1;
  }
  constexpr MachineTime tick_units = music_timer_divisor * units_per_pit_clock;
  machine.load_program([&machine, ticks] {
    music_load();
    music_start();
    // HLT through the ticks: the first comes one period after the timer is re-programmed.
    machine.idle_until(machine.now() + ticks * tick_units);
    music_stop();
    return 0;
  });
  machine.run();
  OutputSet outputs;
  if (!sound->finish(outputs, error) || !outputs.commit(error)) {
    std::fprintf(stderr, "render_track: error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
