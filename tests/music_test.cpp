// The timer-interrupt player: what it sends to the timer, the wrap, the restore.
#include "music/music.h"

#include <gtest/gtest.h>

#include "assets/bank.h"
#include "machine_fixture.h"
#include "platform/bios.h"

namespace {

uint16_t track_entry(size_t index) {
  return static_cast<uint16_t>(music_track[2 * index] | music_track[2 * index + 1] << 8);
}

constexpr MachineTime music_tick_units = music_timer_divisor * units_per_pit_clock;
// The BIOS's own tick: channel 0 counting 65536 clocks (18.2 Hz).
constexpr MachineTime bios_tick_units = 65536 * units_per_pit_clock;

class MusicTest : public MachineTest {
 protected:
  MusicTest() { music_load(); }
  // The divisors sent to channel 2 so far, each a low byte then a high byte.
  std::vector<uint16_t> divisors() const {
    std::vector<uint16_t> result;
    for (size_t i = 0; i + 1 < divisor_bytes_.size(); i += 2) {
      result.push_back(static_cast<uint16_t>(divisor_bytes_[i] | divisor_bytes_[i + 1] << 8));
    }
    return result;
  }
  void run_ticks(int ticks) { machine_.idle_until(machine_.now() + ticks * music_tick_units); }
  uint32_t time_of_day() const {
    return machine_.ram(bda_timer_count) | machine_.ram(bda_timer_count + 1) << 8 |
           machine_.ram(bda_timer_count + 2) << 16;
  }

  std::vector<uint16_t> divisor_bytes_;
  int end_of_interrupts_ = 0;
  PortWatch watch_{machine_, [this](const PortAccess& a) {
                     if (a.source == AccessSource::irq && a.port == 0x42) {
                       divisor_bytes_.push_back(a.value);
                     }
                     if (a.source == AccessSource::irq && a.port == 0x20) ++end_of_interrupts_;
                   }};
};

}  // namespace

TEST_F(MusicTest, FirstDivisorSentIsEntryOneAndTheTempoIsTheReprogrammedTimer) {
  music_start();
  run_ticks(5);
  EXPECT_EQ(divisors(), (std::vector<uint16_t>{track_entry(1), track_entry(2), track_entry(3),
                                               track_entry(4), track_entry(5)}));
  EXPECT_EQ(end_of_interrupts_, 5);
  EXPECT_EQ(machine_.pit().timer_count(), music_timer_divisor);
  EXPECT_EQ(machine_.speaker().port_value() & 0x03, 0x03);
}

TEST_F(MusicTest, WrapsAfterTheLastPlayedEntryAndNeverReadsBeyond) {
  constexpr int last_played = static_cast<int>(music_loop_entries) - 1;
  music.music_position = static_cast<uint16_t>(2 * (last_played - 1));
  music_start();
  run_ticks(3);
  EXPECT_EQ(divisors(),
            (std::vector<uint16_t>{track_entry(last_played), track_entry(0), track_entry(1)}));
  EXPECT_EQ(music.music_position, 2);
}

TEST_F(MusicTest, StopGivesTheTimerBackAndSilencesOnlyTheSpeakerBits) {
  port_write_byte(0x61, 0x0C);  // bits the player does not own
  const SavedInterruptVector before = get_interrupt_vector(8);
  music_start();
  run_ticks(3);
  music_stop();
  EXPECT_EQ(machine_.speaker().port_value() & 0x0F, 0x0C);
  EXPECT_EQ(machine_.pit().timer_mode(), 2);
  EXPECT_EQ(machine_.pit().timer_count(), 65536u);
  EXPECT_EQ(get_interrupt_vector(8), before);
  EXPECT_EQ(machine_.vector(8), (InterruptVector{nullptr, bios_timer_interrupt}))
      << "the BIOS's own routine is back";
  const size_t sent = divisors().size();
  run_ticks(10);
  EXPECT_EQ(divisors().size(), sent) << "the player's handler is gone";
}

// A vector saved while another program's handler is installed (here the player's own) puts that
// handler back, not the BIOS's routine.
TEST_F(MusicTest, StopPutsBackAHandlerOfAProgramThatWasThereBefore) {
  set_interrupt_vector(8, music_tick);
  music_start();
  music_stop();
  EXPECT_EQ(machine_.vector(8), (InterruptVector{music_tick, nullptr}));
  machine_.idle_until(machine_.now() + 3 * bios_tick_units + units_per_pit_clock);
  EXPECT_EQ(divisors().size(), 3u) << "the handler that was there before runs again, at 18.2 Hz";
}

TEST_F(MusicTest, TimeOfDayStandsStillWhileThePlayerOwnsTheTimer) {
  machine_.idle_until(machine_.now() + 3 * bios_tick_units);
  const uint32_t at_start = time_of_day();
  EXPECT_GE(at_start, 2u);
  music_start();
  run_ticks(100);
  EXPECT_EQ(time_of_day(), at_start);
  music_stop();
  machine_.idle_until(machine_.now() + 5 * bios_tick_units + units_per_pit_clock);
  EXPECT_EQ(time_of_day(), at_start + 5);
}

namespace {
int handler_calls = 0;
void handler_without_end_of_interrupt() {
  ++handler_calls;
}
}  // namespace

TEST_F(MusicTest, NoFurtherTimerInterruptUntilTheEndOfInterrupt) {
  handler_calls = 0;
  set_interrupt_vector(8, handler_without_end_of_interrupt);
  machine_.idle_until(machine_.now() + 10 * bios_tick_units);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_TRUE(machine_.pic().irq0_in_service());
  port_write_byte(0x20, 0x20);
  machine_.idle_until(machine_.now() + units_per_pit_clock);
  EXPECT_EQ(handler_calls, 2) << "the request latched meanwhile is delivered after the EOI";
}

TEST(SpeakerDrive, EveryEdgeUpToAFrameIsToldBeforeTheFrame) {
  struct Watcher : MachineObserver {
    Machine* machine = nullptr;
    uint64_t frame_clock = 0;
    uint64_t late_edges = 0, edges = 0, previous = 0;
    bool in_order = true;
    void on_frame(const RetraceFrame&) override { frame_clock = machine->pit_clock(); }
    void on_speaker(uint64_t clock, bool) override {
      ++edges;
      in_order &= clock >= previous;
      previous = clock;
      if (clock < frame_clock) ++late_edges;
    }
  } watcher;
  Machine machine;
  watcher.machine = &machine;
  machine.attach(watcher, {.frames = true, .speaker = true});
  const ProgramBinding run(machine);
  port_write_byte(0x61, 0x03);  // the BIOS's beep, 896 Hz, with nothing else touching the timer
  machine.idle_until(machine.now() + 10 * units_per_frame);
  machine.detach(watcher);
  EXPECT_GT(watcher.edges, 200u);
  EXPECT_TRUE(watcher.in_order);
  EXPECT_EQ(watcher.late_edges, 0u);
}
