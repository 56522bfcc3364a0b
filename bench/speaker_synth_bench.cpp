// The speaker synth's cost per second of audio: the tune as the machine plays it (one divisor
// per timer tick, channel 2's square), and single held tones, up to divisor 18, whose 132629
// level changes a second are the synth's heaviest load.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/speaker_synth.h"
#include "tools/render_track/track_player.h"
#include "tools/score/score.h"

namespace {

constexpr size_t ticks_per_second = 60;  // 59.92 ticks a second: about one second of audio

const std::vector<uint16_t>& tune() {
  static const std::vector<uint16_t> track = [] {
    const std::string path = std::string(VGAINTRO_SOURCE_DIR) + "/assets/music/lantern_road.score";
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CompiledScore score = compile_score(text, path);
    if (!score.ok()) {
      for (const std::string& message : score.errors) {
        std::fprintf(stderr, "%s\n", message.c_str());
      }
      std::abort();
    }
    return std::move(score.divisors);
  }();
  return track;
}

void report_audio_rate(benchmark::State& state, uint64_t samples) {
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  // Seconds of audio made per second of CPU: how many times faster than real time.
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(samples) / SpeakerSynth::sample_rate_hz, benchmark::Counter::kIsRate);
}

// One second of a divisor stream per iteration, going on through it (and round its loop).
void play_seconds(benchmark::State& state, const std::vector<uint16_t>& divisors,
                  size_t loop_ticks) {
  SpeakerSynth synth;
  TrackPlayer player(divisors, loop_ticks);
  std::vector<int16_t> out;
  uint64_t samples = 0;
  for (auto _ : state) {
    out.clear();
    player.play_ticks(ticks_per_second, synth, out);
    samples += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report_audio_rate(state, samples);
}

// The tune.
void BM_TuneSecond(benchmark::State& state) {
  play_seconds(state, tune(), music_track_shape.loop_ticks);
}
BENCHMARK(BM_TuneSecond);

// A held divisor.
void BM_HeldDivisorSecond(benchmark::State& state) {
  const std::vector<uint16_t> held(music_track_shape.loop_ticks,
                                   static_cast<uint16_t>(state.range(0)));
  play_seconds(state, held, held.size());
}
BENCHMARK(BM_HeldDivisorSecond)->Arg(18)->Arg(570)->Arg(2711)->Arg(36157);

}  // namespace
