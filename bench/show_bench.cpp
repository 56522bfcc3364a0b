// How fast the machine composes frames, and runs the whole show.
#include <benchmark/benchmark.h>

#include "app/loader.h"
#include "platform/composer.h"
#include "platform/machine.h"

namespace {

// The display as it stands right after a pass of the show.
struct Snapshot {
  DisplayState state;
  std::vector<uint8_t> memory;
};

Snapshot snapshot_after_pass(int32_t pass) {
  struct Host : MachineHost {
    int32_t wanted;
    Snapshot snapshot;
    void console_status_check(Machine& m, int32_t p) override {
      if (p == wanted + 1) {
        snapshot.state = m.vga().display_state();
        snapshot.memory.assign(m.vga().text_memory(), m.vga().text_memory() + text_memory_bytes);
        m.push_key(' ');
      }
    }
  } host;
  host.wanted = pass;
  Machine machine(&host);
  run_intro(machine);
  return host.snapshot;
}

void compose(benchmark::State& st, int32_t pass, bool reference) {
  const Snapshot s = snapshot_after_pass(pass);
  Frame frame;
  for (auto _ : st) {
    if (reference) {
      compose_reference(s.state, s.memory.data(), frame);
    } else {
      compose_fast(s.state, s.memory.data(), frame);
    }
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  st.SetItemsProcessed(st.iterations());
}

void BM_ComposeFastPlainFrame(benchmark::State& st) {
  compose(st, 70, false);
}
void BM_ComposeReferencePlainFrame(benchmark::State& st) {
  compose(st, 70, true);
}
void BM_ComposeFastFxFrame(benchmark::State& st) {
  compose(st, 1400, false);
}
void BM_ComposeReferenceFxFrame(benchmark::State& st) {
  compose(st, 1400, true);
}
void BM_ComposeFastCreditsFrame(benchmark::State& st) {
  compose(st, 6000, false);
}

// The whole show on the emulated PC, a frame composed at every retrace.
void BM_WholeShowHeadless(benchmark::State& st) {
  for (auto _ : st) {
    Machine machine;
    benchmark::DoNotOptimize(run_intro(machine));
  }
  st.counters["show_s"] = 7863 / (28322000.0 / 404100.0);
}

}  // namespace

BENCHMARK(BM_ComposeFastPlainFrame);
BENCHMARK(BM_ComposeReferencePlainFrame);
BENCHMARK(BM_ComposeFastFxFrame);
BENCHMARK(BM_ComposeReferenceFxFrame);
BENCHMARK(BM_ComposeFastCreditsFrame);
BENCHMARK(BM_WholeShowHeadless)->Unit(benchmark::kMillisecond)->Iterations(3);
