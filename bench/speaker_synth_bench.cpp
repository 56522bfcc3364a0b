// The speaker synth's cost per second of audio: the tune as the machine plays it (the intro's
// player on the emulated timer, one divisor per tick to channel 2), and single held tones, up to
// divisor 18, whose 132629 level changes a second are the synth's heaviest load. The edges are
// taken once from the machine; the benchmark feeds them to the synth.
#include <benchmark/benchmark.h>

#include <vector>

#include "music/music.h"
#include "platform/machine.h"
#include "platform/speaker_synth.h"

namespace {

constexpr uint64_t edge_seconds = 10;
constexpr uint64_t clocks_per_second = SpeakerSynth::pit_clock_hz;

using Edges = std::vector<std::pair<uint64_t, bool>>;

// The speaker's edges over `edge_seconds` of a program on a fresh machine, from its start.
template <typename Program>
Edges speaker_edges(Program program) {
  struct Recorder : MachineObserver {
    Edges edges;
    void on_speaker(uint64_t clock, bool on) override { edges.emplace_back(clock, on); }
  } recorder;
  Machine machine;
  machine.attach(recorder, {.speaker = true});
  const uint64_t start = machine.pit_clock();
  machine.load_program([&] {
    program(machine);
    machine.idle_until((start + edge_seconds * clocks_per_second) * units_per_pit_clock);
    return 0;
  });
  machine.run();
  machine.detach(recorder);
  for (auto& edge : recorder.edges) edge.first -= start;
  return recorder.edges;
}

void report_audio_rate(benchmark::State& state, uint64_t samples) {
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  // Seconds of audio made per second of CPU: how many times faster than real time.
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(samples) / SpeakerSynth::sample_rate_hz, benchmark::Counter::kIsRate);
}

// One second of the edges per iteration, going on through them and round again.
void play_seconds(benchmark::State& state, const Edges& edges) {
  SpeakerSynth synth;
  std::vector<int16_t> out;
  uint64_t samples = 0;
  uint64_t second = 0;
  size_t next = 0;
  for (auto _ : state) {
    const uint64_t lap = second / edge_seconds * edge_seconds * clocks_per_second;
    const uint64_t end = (second % edge_seconds + 1) * clocks_per_second;
    for (; next < edges.size() && edges[next].first < end; ++next) {
      synth.set_level(lap + edges[next].first, edges[next].second ? 1 : 0);
    }
    if (next == edges.size()) next = 0;
    ++second;
    out.clear();
    synth.render_until(lap + end, out);
    samples += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report_audio_rate(state, samples);
}

// The tune.
void BM_TuneSecond(benchmark::State& state) {
  static const Edges edges = speaker_edges([](Machine&) {
    music_load();
    music_start();
  });
  play_seconds(state, edges);
}
BENCHMARK(BM_TuneSecond);

// A held divisor.
void BM_HeldDivisorSecond(benchmark::State& state) {
  const auto divisor = static_cast<uint16_t>(state.range(0));
  const Edges edges = speaker_edges([divisor](Machine& m) {
    m.out_byte(0x43, 0xB6);  // channel 2, low then high byte, mode 3
    m.out_byte(0x42, static_cast<uint8_t>(divisor));
    m.out_byte(0x42, static_cast<uint8_t>(divisor >> 8));
    m.out_byte(0x61, 0x03);
  });
  play_seconds(state, edges);
}
BENCHMARK(BM_HeldDivisorSecond)->Arg(18)->Arg(570)->Arg(2711)->Arg(36157);

}  // namespace
