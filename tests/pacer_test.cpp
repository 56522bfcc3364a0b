// Live pacing: the show keeps its clock when the front-end is slow (frames are left out), and
// goes on from where it stood after it was stopped.
#include "host/pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/loader.h"
#include "host/run_loop.h"
#include "host/show_script.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr double frames_per_second = 28322000.0 / 404100.0;

// A front-end that draws like a terminal on a slow link: each frame it draws takes `draw_time`
// (the write waits for the link), and, like the terminal player, it leaves a frame out while the
// show is late. It gives up (presses a key) once the run has taken far too long.
class SlowFrontEnd : public LiveFrontEnd {
 public:
  SlowFrontEnd(milliseconds draw_time, steady_clock::duration give_up_after)
      : draw_time_(draw_time), give_up_at_(steady_clock::now() + give_up_after) {}
  void draw(LiveShow&, bool late) override {
    ++frames_;
    if (late) return;
    ++drawn_;
    std::this_thread::sleep_for(draw_time_);
  }
  void take_input(LiveShow& show) override {
    constexpr uint8_t key[] = {' '};
    if (steady_clock::now() > give_up_at_ && show.machine().keys_waiting() == 0) show.type(key);
  }
  void wait_for_input(LiveShow& show) override { show.machine().end_input(); }
  int frames() const { return frames_; }
  int drawn() const { return drawn_; }

 private:
  milliseconds draw_time_;
  steady_clock::time_point give_up_at_;
  int frames_ = 0;
  int drawn_ = 0;
};

TEST(LivePacing, ASlowFrontEndLeavesFramesOutAndTheShowKeepsItsLength) {
  // A key at pass 140 ends the show 2 s in, whatever the front-end costs: a draw of 5 ms (fast),
  // 40 ms (slower than a frame) and 400 ms (a link that stalls for longer than a frame's worth).
  struct Case {
    int draw_ms;
    bool leaves_frames_out;
  };
  const Case cases[] = {{5, false}, {40, true}, {400, true}};
  const double show_seconds = 140 / frames_per_second;
  for (const Case& c : cases) {
    Machine machine;
    load_intro(machine);
    const ShowScript script(machine, {}, 140);
    SlowFrontEnd front_end(milliseconds(c.draw_ms), std::chrono::seconds(6));
    LiveShowOptions options;
    options.show = show_facts();
    LiveShow show(machine, SpeakerSynth(), nullptr, nullptr, options);
    const auto start = steady_clock::now();
    play_live(front_end, show);
    const double seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
    // Within a few percent, and a draw's time over at the end.
    EXPECT_NEAR(seconds, show_seconds, show_seconds * 0.04 + c.draw_ms / 1000.0)
        << c.draw_ms << " ms a draw";
    EXPECT_GE(front_end.frames(), 140) << c.draw_ms << " ms a draw";
    if (c.leaves_frames_out) {
      EXPECT_LT(front_end.drawn(), front_end.frames() / 2) << c.draw_ms << " ms a draw";
    } else {
      EXPECT_GE(front_end.drawn(), front_end.frames() * 9 / 10) << c.draw_ms << " ms a draw";
    }
  }
}

TEST(LivePacing, ARestartGoesOnFromNowWithoutMakingUpTheTimeStoodStill) {
  RealTimePacer pacer;
  const MachineTime second = units_per_second;
  const auto first = pacer.due(0);
  EXPECT_EQ(pacer.due(second) - first, std::chrono::seconds(1));
  std::this_thread::sleep_for(milliseconds(50));
  // Late by 50 ms: the clock is kept, the lag says so.
  EXPECT_GE(pacer.lag(0), milliseconds(50));
  pacer.restart();
  const auto before = steady_clock::now();
  const auto again = pacer.due(second);
  EXPECT_GE(again, before);
  EXPECT_LT(pacer.lag(second), milliseconds(20));
  EXPECT_EQ(pacer.due(2 * second) - again, std::chrono::seconds(1));
}

}  // namespace
