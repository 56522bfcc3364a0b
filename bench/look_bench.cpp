// What the window's CPU path pays a picture: the sharp enlargement and the monitor's look
// (--look crt) side by side, at the recorder's 1440 x 1080, over consecutive pictures of each
// scene as the window draws them (a picture equal to the one shown is not drawn again).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "app/loader.h"
#include "host/crt_look.h"
#include "host/sharp_scaler.h"
#include "platform/machine.h"

namespace {

constexpr int shown_width = 1440, shown_height = 1080;
constexpr uint64_t logo_first = 400, fx_first = 2000, credits_first = 6000;
constexpr uint64_t stretch = 70;  // a second

// The pictures of retraces `first` on that differ from the one before, as the window draws them.
const std::vector<Frame>& pictures(uint64_t first) {
  static std::map<uint64_t, std::vector<Frame>> scenes;
  auto [it, added] = scenes.try_emplace(first);
  if (!added) return it->second;
  struct Watcher : MachineObserver {
    uint64_t first = 0;
    std::vector<Frame>* frames = nullptr;
    void on_frame(const RetraceFrame& f) override {
      if (f.number < first || f.number >= first + stretch) return;
      if (frames->empty() || !(frames->back() == *f.picture)) frames->push_back(*f.picture);
    }
  } watcher;
  watcher.first = first;
  watcher.frames = &it->second;
  Machine machine;
  machine.attach(watcher, {.pictures = true});
  load_intro(machine);
  while (machine.retraces() < first + stretch &&
         machine.run_to_next_frame() == Machine::StepEnd::reached) {
  }
  machine.detach(watcher);
  return it->second;
}

template <typename Drawer>
void draw_pictures(benchmark::State& st, uint64_t first, Drawer& drawer) {
  const std::vector<Frame>& frames = pictures(first);
  std::vector<uint32_t> out(static_cast<size_t>(shown_width) * shown_height);
  size_t next = 0;
  for (auto _ : st) {
    drawer(frames[next], out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    next = (next + 1) % frames.size();
  }
  st.counters["pictures"] = static_cast<double>(frames.size());
}

void BM_SharpPicture(benchmark::State& st, uint64_t first) {
  SharpScaler scaler;
  scaler.resize(shown_width, shown_height, 8);
  auto draw = [&](const Frame& f, uint32_t* out) { scaler.scale(f, out, shown_width); };
  draw_pictures(st, first, draw);
}

void BM_CrtLookPicture(benchmark::State& st, uint64_t first) {
  CrtLook look;
  look.resize(shown_width, shown_height);
  auto draw = [&](const Frame& f, uint32_t* out) { look.draw(f, out, shown_width); };
  draw_pictures(st, first, draw);
}

}  // namespace

BENCHMARK_CAPTURE(BM_SharpPicture, logo, logo_first)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CrtLookPicture, logo, logo_first)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SharpPicture, fx, fx_first)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CrtLookPicture, fx, fx_first)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SharpPicture, credits, credits_first)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CrtLookPicture, credits, credits_first)->Unit(benchmark::kMicrosecond);
