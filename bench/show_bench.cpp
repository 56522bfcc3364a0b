// How fast the machine composes frames, switches to the program's stack and back, steps a frame,
// and runs the whole show.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/loader.h"
#include "host/show_script.h"
#include "platform/composer.h"
#include "platform/fiber.h"
#include "platform/machine.h"

namespace {

// The display as it stands right after a pass of the show.
struct Snapshot {
  DisplayState state;
  std::vector<uint8_t> memory;
};

Snapshot snapshot_after_pass(int32_t pass) {
  Machine machine;
  load_intro(machine);
  PassCounter passes(machine);
  passes.run_to_pass(pass + 1);
  Snapshot snapshot;
  snapshot.state = machine.vga().display_state();
  snapshot.memory.assign(machine.vga().text_memory(),
                         machine.vga().text_memory() + text_memory_bytes);
  return snapshot;
}

void compose(benchmark::State& st, int32_t pass, bool reference) {
  const Snapshot s = snapshot_after_pass(pass);
  const auto frame = std::make_unique<Frame>();
  for (auto _ : st) {
    if (reference) {
      compose_reference(s.state, s.memory.data(), *frame);
    } else {
      compose_fast(s.state, s.memory.data(), *frame);
    }
    benchmark::DoNotOptimize(frame->pixels.data());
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

// One switch to a fiber and back (two context switches).
void BM_FiberSwitchRoundTrip(benchmark::State& st) {
  struct Loop {
    Fiber* fiber = nullptr;
    static void run(void* self) {
      for (;;) static_cast<Loop*>(self)->fiber->suspend();
    }
  } loop;
  Fiber fiber(Loop::run, &loop);
  loop.fiber = &fiber;
  for (auto _ : st) fiber.resume();
}

// A picture wanted at every retrace, as the window and the recorder want them.
struct PictureWatcher : MachineObserver {
  explicit PictureWatcher(Machine& m) : machine(m) { m.attach(*this, {.pictures = true}); }
  ~PictureWatcher() { machine.detach(*this); }
  void on_frame(const RetraceFrame& frame) override { benchmark::DoNotOptimize(frame.picture); }
  Machine& machine;
};

// One frame's step of the show, picture composed, as a live front-end takes it: the mean over
// the show's frames.
void BM_FrameStep(benchmark::State& st) {
  auto machine = std::make_unique<Machine>();
  auto watcher = std::make_unique<PictureWatcher>(*machine);
  load_intro(*machine);
  for (auto _ : st) {
    if (machine->run_to_next_frame() == Machine::StepEnd::program_ended) {
      st.PauseTiming();
      watcher.reset();
      machine = std::make_unique<Machine>();
      watcher = std::make_unique<PictureWatcher>(*machine);
      load_intro(*machine);
      st.ResumeTiming();
    }
  }
}

// The whole show on the emulated PC with nobody looking at the pictures (the headless run).
void BM_WholeShowHeadless(benchmark::State& st) {
  for (auto _ : st) {
    Machine machine;
    benchmark::DoNotOptimize(run_intro(machine));
  }
  st.counters["show_s"] = 7863 / (28322000.0 / 404100.0);
}

// The same with a picture composed at every retrace.
void BM_WholeShowComposed(benchmark::State& st) {
  for (auto _ : st) {
    Machine machine;
    const PictureWatcher watcher(machine);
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
BENCHMARK(BM_FiberSwitchRoundTrip);
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeShowHeadless)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeShowComposed)->Unit(benchmark::kMillisecond)->Iterations(3);
