// Faults of the emulated PC that the machine fuzzer (fuzz/) found, each held by a test of the
// behaviour the real hardware has.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "display/video_bios.h"
#include "machine_fixture.h"

namespace {

int handler_runs = 0;
void counting_handler() {
  ++handler_runs;
  port_write_byte(0x20, 0x20);
}

class FuzzFindings : public MachineTest {
 protected:
  FuzzFindings() { handler_runs = 0; }
  void idle_pit_clocks(uint64_t clocks) {
    machine_.idle_until(machine_.now() + clocks * units_per_pit_clock);
  }
  // Timer channel 0 as a rate generator of `divisor` clocks, with the counting handler.
  void start_timer(uint16_t divisor) {
    set_interrupt_vector(8, counting_handler);
    port_write_byte(0x43, 0x34);
    port_write_byte(0x40, static_cast<uint8_t>(divisor));
    port_write_byte(0x40, static_cast<uint8_t>(divisor >> 8));
  }
};

// The 8259's mask register holds a request back from the CPU; the request itself stays latched
// and is delivered once the mask is lifted. A request that came while interrupts were disabled
// and was masked before they were enabled again is held back too.
TEST_F(FuzzFindings, MaskedTimerRequestWaitsForTheMaskToLift) {
  constexpr uint16_t period_clocks = 1000;
  start_timer(period_clocks);
  idle_pit_clocks(uint64_t{10} * period_clocks);
  EXPECT_EQ(handler_runs, 10);

  port_write_byte(0x21, 0x01);  // mask IRQ 0
  idle_pit_clocks(uint64_t{5} * period_clocks);
  EXPECT_EQ(handler_runs, 10) << "delivered while masked";
  port_write_byte(0x21, 0x00);
  port_read_byte(0x61);  // the next point of interruption takes the waiting request
  EXPECT_EQ(handler_runs, 11);

  disable_interrupts();
  idle_pit_clocks(period_clocks);  // a request arrives
  port_write_byte(0x21, 0x01);     // and is masked before interrupts come back
  enable_interrupts();
  port_read_byte(0x61);
  EXPECT_EQ(handler_runs, 11) << "delivered while masked";
  port_write_byte(0x21, 0x00);
  port_read_byte(0x61);
  EXPECT_EQ(handler_runs, 12);
}

// Port 61h bit 1 connects timer channel 2 to the speaker from the moment it is written: the
// square wave's edges before the write reach the speaker as the bit stood then.
TEST_F(FuzzFindings, SpeakerFollowsPort61FromTheMomentItIsWritten) {
  std::vector<std::pair<uint64_t, bool>> edges;
  struct Edges : MachineObserver {
    std::vector<std::pair<uint64_t, bool>>* edges;
    void on_speaker(uint64_t pit_clock, bool on) override { edges->emplace_back(pit_clock, on); }
  } listener;
  listener.edges = &edges;
  machine_.attach(listener, {.speaker = true});
  port_write_byte(0x61, 0x01);  // channel 2 counts (the BIOS's 1331), the speaker is not connected
  idle_pit_clocks(4000);
  const uint64_t connected_at = machine_.pit_clock();
  port_write_byte(0x61, 0x03);
  idle_pit_clocks(4000);
  const uint64_t disconnected_at = machine_.pit_clock();
  port_write_byte(0x61, 0x01);
  idle_pit_clocks(4000);
  port_read_byte(0x61);

  ASSERT_FALSE(edges.empty());
  for (const auto& [clock, on] : edges) {
    EXPECT_GE(clock, connected_at) << (on ? "on" : "off");
    EXPECT_LE(clock, disconnected_at) << (on ? "on" : "off");
  }
  // 4000 clocks of a 1331-clock square wave: six edges, give or take one.
  EXPECT_GE(edges.size(), 5u);
  machine_.detach(listener);
}

// The adapter forms each frame at the start of its vertical retrace from the registers and text
// memory as they stand at that moment, also while the video BIOS is busy: a retrace during the
// mode set's clearing of the screen shows the screen partly cleared, and one during the font
// load is not put off to its end.
TEST(FuzzFindingsRetrace, FrameDuringTheModeSetIsComposedAtTheRetrace) {
  struct Lateness {
    uint64_t frames = 0;
    MachineTime worst_lateness = 0;
    Frame last;
  };
  const auto host = std::make_unique<Lateness>();
  Machine machine;
  const FrameWatch watch(machine, true, [&](const RetraceFrame& frame) {
    const MachineTime retrace = Vga::next_retrace_start(0) + host->frames * units_per_frame;
    ++host->frames;
    EXPECT_EQ(frame.time, retrace);
    host->worst_lateness = std::max(host->worst_lateness, machine.now() - retrace);
    host->last = *frame.picture;
  });
  const ProgramBinding run(machine);
  const auto fill_screen_with_x = [] {
    for (uint16_t cell = 0; cell < 2000; ++cell) {
      far_write_byte({0xB800, static_cast<uint16_t>(2 * cell)}, 'X');
      far_write_byte({0xB800, static_cast<uint16_t>(2 * cell + 1)}, 0x0F);
    }
  };
  // Whether text row `row` shows a bright white dot anywhere (an X; a cleared cell is black).
  const auto row_shows_x = [&](int row) {
    const uint8_t* line = &host->last.pixels[(static_cast<size_t>(row) * 16 + 8) * frame_width];
    return std::find(line, line + frame_width, 15) != line + frame_width;
  };

  // The mode set's registers take some 11 lines, its clear of the screen 145, the font load 18.
  for (const uint32_t lines_before_retrace : {20u, 165u}) {
    fill_screen_with_x();
    const MachineTime retrace = Vga::next_retrace_start(machine.now() + units_per_frame);
    machine.idle_until(retrace - lines_before_retrace * units_per_line);
    const uint64_t frames_before = host->frames;
    bios_set_video_mode(3);
    ASSERT_EQ(host->frames, frames_before + 1);
    EXPECT_LT(host->worst_lateness, units_per_line) << lines_before_retrace << " lines before";
    if (lines_before_retrace == 20) {
      // Some nine lines into the clear: about a thousand cells, the first dozen rows, are blank.
      for (const int row : {0, 11}) EXPECT_FALSE(row_shows_x(row)) << "row " << row;
      for (const int row : {14, 24}) EXPECT_TRUE(row_shows_x(row)) << "row " << row;
    } else {
      for (const int row : {0, 12, 24}) EXPECT_FALSE(row_shows_x(row)) << "row " << row;
    }
  }
}

}  // namespace
