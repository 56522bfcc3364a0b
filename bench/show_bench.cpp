// How fast the machine composes frames, switches to the program's stack and back, steps a frame,
// and runs the whole show.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>

#include "app/loader.h"
#include "host/show_script.h"
#include "live/replay.h"
#include "platform/composer.h"
#include "platform/fiber.h"
#include "platform/machine.h"

namespace {

// The display as the adapter takes it at a retrace: the state and the whole text memory.
struct Snapshot {
  DisplayState state;
  std::vector<uint8_t> memory;
};

// The retraces `first` to `first + count - 1` of the show, as the machine makes them.
std::vector<Snapshot> retraces_of_the_show(uint64_t first, uint64_t count) {
  struct Recorder : MachineObserver {
    uint64_t first, count;
    std::vector<Snapshot> snapshots;
    void on_frame(const RetraceFrame& f) override {
      if (f.number < first || f.number >= first + count) return;
      snapshots.push_back(
          {f.state, std::vector<uint8_t>(f.text_memory, f.text_memory + text_memory_bytes)});
    }
  } recorder;
  recorder.first = first;
  recorder.count = count;
  Machine machine;
  machine.attach(recorder, {.frames = true});
  PassCounter passes(machine);
  load_intro(machine);
  passes.run_to_pass(static_cast<int32_t>(first + count + 1));
  machine.detach(recorder);
  return recorder.snapshots;
}

// A stretch of each scene: the logo fading a panel, the fx screen's scroller and wave, the
// credits scrolling with their sprites.
constexpr uint64_t logo_first = 400, fx_first = 2000, credits_first = 6000;
constexpr uint64_t stretch = 140;  // two seconds

const std::vector<Snapshot>& scene(uint64_t first) {
  static std::map<uint64_t, std::vector<Snapshot>> scenes;
  auto [it, added] = scenes.try_emplace(first);
  if (added) it->second = retraces_of_the_show(first, stretch);
  return it->second;
}

void BM_FrameMemset(benchmark::State& st) {
  const auto frame = std::make_unique<Frame>();
  uint8_t value = 0;
  for (auto _ : st) {
    std::memset(frame->pixels.data(), ++value, frame->pixels.size());
    benchmark::DoNotOptimize(frame->pixels.data());
    benchmark::ClobberMemory();
  }
}

// The floor of a picture that must be written whole (a scrolled screen): a copy of a frame's dots
// from another frame.
void BM_FrameMemcpy(benchmark::State& st) {
  const auto from = std::make_unique<Frame>();
  const auto to = std::make_unique<Frame>();
  std::memset(from->pixels.data(), 7, from->pixels.size());
  for (auto _ : st) {
    std::memcpy(to->pixels.data(), from->pixels.data(), to->pixels.size());
    benchmark::DoNotOptimize(to->pixels.data());
    benchmark::ClobberMemory();
  }
}

// The mean per frame over consecutive frames of a scene, each composed by one FrameComposer
// after the one before: reuse counts as far as the show allows it.
void BM_ComposeFast(benchmark::State& st, uint64_t first) {
  const std::vector<Snapshot>& frames = scene(first);
  auto composer = std::make_unique<FrameComposer>();
  size_t next = 0;
  for (auto _ : st) {
    if (next == 0) {
      // Round again: a fresh composer and the stretch's first frame, not counted.
      st.PauseTiming();
      composer = std::make_unique<FrameComposer>();
      composer->compose(frames[0].state, frames[0].memory.data());
      next = 1;
      st.ResumeTiming();
    }
    benchmark::DoNotOptimize(&composer->compose(frames[next].state, frames[next].memory.data()));
    next = (next + 1) % frames.size();
  }
}

// One frame with nothing to reuse.
void BM_ComposeFastCold(benchmark::State& st, uint64_t first) {
  const Snapshot& s = scene(first)[stretch / 2];
  const auto frame = std::make_unique<Frame>();
  for (auto _ : st) {
    compose_fast(s.state, s.memory.data(), *frame);
    benchmark::DoNotOptimize(frame->pixels.data());
  }
}

void BM_ComposeReference(benchmark::State& st, uint64_t first) {
  const Snapshot& s = scene(first)[stretch / 2];
  const auto frame = std::make_unique<Frame>();
  for (auto _ : st) {
    compose_reference(s.state, s.memory.data(), *frame);
    benchmark::DoNotOptimize(frame->pixels.data());
  }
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

// Seeking: a fresh machine replayed unseen to pass P, its synthesiser hearing every edge, as
// --start-at and a step back do. 7862 is the last pass; 5561 is one back from the middle of the
// credits scene (4262 to 7862).
void BM_ReplayToPass(benchmark::State& st) {
  const auto pass = static_cast<int32_t>(st.range(0));
  for (auto _ : st) {
    Machine machine;
    load_intro(machine);
    benchmark::DoNotOptimize(replay_to_pass(machine, pass));
  }
}

// One step back while paused, from the middle of the credits scene (pass 6062) to 6061: a fresh
// machine replayed unseen and unheard (the sound's state is made only when play resumes), then
// the frame that shows the picture after pass 6060, composed, as the window shows it.
void BM_StepBack(benchmark::State& st) {
  for (auto _ : st) {
    Machine machine;
    load_intro(machine);
    replay_unheard(machine, 6061);
    const PictureWatcher watcher(machine);
    benchmark::DoNotOptimize(machine.run_to_next_frame());
  }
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

BENCHMARK(BM_FrameMemset);
BENCHMARK(BM_FrameMemcpy);
BENCHMARK_CAPTURE(BM_ComposeFast, logo, logo_first);
BENCHMARK_CAPTURE(BM_ComposeFast, fx, fx_first);
BENCHMARK_CAPTURE(BM_ComposeFast, credits, credits_first);
BENCHMARK_CAPTURE(BM_ComposeFastCold, logo, logo_first);
BENCHMARK_CAPTURE(BM_ComposeFastCold, fx, fx_first);
BENCHMARK_CAPTURE(BM_ComposeFastCold, credits, credits_first);
BENCHMARK_CAPTURE(BM_ComposeReference, logo, logo_first);
BENCHMARK_CAPTURE(BM_ComposeReference, fx, fx_first);
BENCHMARK_CAPTURE(BM_ComposeReference, credits, credits_first);
BENCHMARK(BM_FiberSwitchRoundTrip);
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeShowHeadless)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeShowComposed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplayToPass)->Arg(7862)->Arg(5561)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StepBack)->Unit(benchmark::kMillisecond)->Iterations(10);
