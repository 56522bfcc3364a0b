// The machine as the hosts step it: the program on its own stack, steps to a time, a frame or a
// status check that end at a platform-operation boundary, the key wait, the program's end; and
// the observers, any number at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <type_traits>

#include "app/loader.h"
#include "host/show_script.h"
#include "host/trace_writer.h"
#include "machine_fixture.h"
#include "platform/frame_hash.h"
#include "program_runner.h"
#include "scenes/logo.h"

static_assert(!std::is_copy_constructible_v<Machine> && !std::is_copy_assignable_v<Machine>);
static_assert(!std::is_move_constructible_v<Machine> && !std::is_move_assignable_v<Machine>);

namespace {

// Everything a run gives out, with its moments: every port access (the retrace polls as a
// running hash, being millions), every frame, speaker edge and status check, the text.
struct Outputs {
  std::vector<PortAccess> accesses;  // all but the reads of 3DAh
  uint64_t status_reads = 0;
  uint64_t status_read_hash = fnv1a_offset_basis;
  std::vector<std::pair<MachineTime, uint64_t>> frames;
  std::vector<std::pair<uint64_t, bool>> speaker;
  std::vector<MachineTime> status_checks;
  std::string console;
  bool operator==(const Outputs&) const = default;
};

class Recording : public MachineObserver {
 public:
  Recording(Machine& machine, int32_t key_at_pass) : machine_(machine), key_at_(key_at_pass) {
    machine.attach(
        *this,
        {.pictures = true, .speaker = true, .ports = true, .console = true, .status_checks = true});
  }
  ~Recording() { machine_.detach(*this); }
  void on_frame(const RetraceFrame& f) override {
    out.frames.emplace_back(f.time, frame_hash(*f.picture));
  }
  void on_speaker(uint64_t clock, bool on) override { out.speaker.emplace_back(clock, on); }
  void on_port_access(const PortAccess& a) override {
    if (traced(a)) {
      out.accesses.push_back(a);
      return;
    }
    ++out.status_reads;
    // One round a read: its moment and its value (a poll's source is the program's or the
    // BIOS's, which the moments tell apart too).
    out.status_read_hash =
        (out.status_read_hash ^ a.time ^ static_cast<uint64_t>(a.value) << 56) * fnv1a_prime;
  }
  void on_console_output(std::string_view text) override { out.console += text; }
  void on_status_check(Machine& m) override {
    out.status_checks.push_back(m.now());
    if (++pass_ == key_at_) m.push_key(' ');
  }
  Outputs out;

 private:
  Machine& machine_;
  int32_t key_at_;
  int32_t pass_ = -1;
};

// Into scene 1, so that a scene switch lies on the way.
constexpr int32_t short_show_key = 1300;

enum class Steps { whole, frames, passes, odd_strides, tiny_strides, timer_edges };

Outputs run_stepped(Steps steps) {
  Machine machine;
  Recording recording(machine, short_show_key);
  PassCounter passes(machine);
  load_intro(machine);
  for (int32_t pass = 0;; ++pass) {
    Machine::StepEnd end = Machine::StepEnd::reached;
    switch (steps) {
      case Steps::whole:
        end = machine.run();
        break;
      case Steps::frames:
        end = machine.run_to_next_frame();
        break;
      case Steps::passes:
        end = passes.run_to_pass(pass);
        break;
      case Steps::odd_strides:
        end = machine.run_until(machine.now() + 12345 * units_per_dot + 7);
        break;
      case Steps::tiny_strides:
        // Shorter than a port access: every step ends at the very next boundary (through the
        // start-up and the first passes; the rest in one).
        end = passes.pass() < 20 ? machine.run_until(machine.now() + port_access_units / 3)
                                 : machine.run();
        break;
      case Steps::timer_edges:
        // Deadlines exactly at the moments timer channel 0 raises IRQ 0.
        end = machine.run_until(machine.pit().timer_edge_at_or_after(machine.pit_clock() + 1) *
                                units_per_pit_clock);
        break;
    }
    if (end == Machine::StepEnd::program_ended) break;
    if (end == Machine::StepEnd::key_wait) machine.end_input();
  }
  EXPECT_EQ(machine.exit_code(), 0);
  return recording.out;
}

TEST(Stepping, AnyStepsGiveTheOutputsOfOneUninterruptedRun) {
  const Outputs whole = run_stepped(Steps::whole);
  ASSERT_GE(whole.frames.size(), 1300u);
  ASSERT_GT(whole.status_reads, 1000000u);
  ASSERT_EQ(whole.status_checks.size(), static_cast<size_t>(short_show_key) + 1);
  ASSERT_NE(whole.console.find("Please come again!"), std::string::npos);
  struct Case {
    Steps steps;
    const char* name;
  };
  for (const Case c : {Case{Steps::frames, "by frames"}, Case{Steps::passes, "by passes"},
                       Case{Steps::odd_strides, "by odd strides of time"},
                       Case{Steps::tiny_strides, "by strides shorter than an access"},
                       Case{Steps::timer_edges, "to every timer edge"}}) {
    const Outputs stepped = run_stepped(c.steps);
    ASSERT_EQ(stepped.accesses.size(), whole.accesses.size()) << c.name;
    for (size_t i = 0; i < whole.accesses.size(); ++i) {
      ASSERT_EQ(stepped.accesses[i], whole.accesses[i])
          << c.name << ": access " << i << " " << trace_line(0, whole.accesses[i]);
    }
    EXPECT_EQ(stepped.status_reads, whole.status_reads) << c.name;
    EXPECT_EQ(stepped.status_read_hash, whole.status_read_hash) << c.name;
    EXPECT_EQ(stepped.frames, whole.frames) << c.name;
    EXPECT_EQ(stepped.speaker, whole.speaker) << c.name;
    EXPECT_EQ(stepped.status_checks, whole.status_checks) << c.name;
    EXPECT_EQ(stepped.console, whole.console) << c.name;
  }
}

TEST(Stepping, DeadlineInTheRetracePollReturnsAtAReadBoundary) {
  Machine machine;
  std::vector<PortAccess> accesses;
  const PortWatch watch(machine, [&](const PortAccess& a) { accesses.push_back(a); });
  PassCounter passes(machine);
  load_intro(machine);
  passes.run_to_pass(50);
  // Pass 50's retrace wait begins right after its check; its frame is some ms away.
  const MachineTime retrace = Vga::next_retrace_start(machine.now());
  for (const MachineTime before_retrace : {3 * units_per_line + 11, 2 * units_per_line / 3}) {
    const MachineTime deadline = retrace - before_retrace;
    ASSERT_EQ(machine.run_until(deadline), Machine::StepEnd::reached);
    ASSERT_FALSE(accesses.empty());
    const PortAccess& last = accesses.back();
    EXPECT_EQ(last.port, 0x3DA);
    EXPECT_EQ(last.kind, AccessKind::in);
    EXPECT_EQ(last.time + port_access_units, machine.now()) << "between two reads";
    EXPECT_GE(machine.now(), deadline);
    EXPECT_LT(machine.now() - deadline, port_access_units) << "at the first boundary after it";
  }
  // A goal already reached runs nothing.
  const size_t seen = accesses.size();
  EXPECT_EQ(machine.run_until(machine.now()), Machine::StepEnd::reached);
  EXPECT_EQ(accesses.size(), seen);
}

TEST(Stepping, FrameStepReturnsRightAfterTheRetraceWithItsFrameTold) {
  Machine machine;
  std::vector<MachineTime> frames;
  const FrameWatch watch(machine, false, [&](const RetraceFrame& f) { frames.push_back(f.time); });
  load_intro(machine);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(machine.run_to_next_frame(), Machine::StepEnd::reached);
    ASSERT_EQ(frames.size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(frames.back(), Vga::next_retrace_start(0) + i * units_per_frame);
    EXPECT_GE(machine.now(), frames.back());
    // The mode set's screen clear (one service call) is the longest operation on the way.
    EXPECT_LT(machine.now() - frames.back(), 2 * units_per_frame / 3);
  }
}

TEST(Stepping, KeyPushedBetweenStepsIsSeenAtTheNextStatusCheck) {
  struct Case {
    const char* name;
    bool after_a_frame;  // pushed right after a frame step, else at the status check itself
    int32_t pass;
    uint16_t logo_ticks;
  };
  for (const Case c : {Case{"at the check that begins pass 100", false, 100, 100},
                       Case{"after the frame of pass 100", true, 100, 101}}) {
    Machine machine;
    PassCounter passes(machine);
    load_intro(machine);
    ASSERT_EQ(passes.run_to_pass(c.pass), Machine::StepEnd::reached) << c.name;
    EXPECT_EQ(passes.pass(), c.pass);
    if (c.after_a_frame) machine.run_to_next_frame();
    machine.push_key('k');
    EXPECT_EQ(machine.run(), Machine::StepEnd::program_ended) << c.name;
    EXPECT_EQ(logo.logo_frame, c.logo_ticks) << c.name;
    EXPECT_EQ(machine.keys_waiting(), 0u) << c.name << ": the key was read";
  }
}

TEST(Stepping, KeyWaitReturnsToTheHostAndTheEndGivesTheExitCode) {
  Machine machine;
  uint8_t read[2] = {};
  machine.load_program([&] {
    read[0] = console_read_key();
    read[1] = console_read_key();
    return 42;
  });
  EXPECT_EQ(machine.run(), Machine::StepEnd::key_wait);
  EXPECT_TRUE(machine.waiting_for_key());
  const MachineTime waiting_since = machine.now();
  EXPECT_EQ(machine.run_until(machine.now() + units_per_second), Machine::StepEnd::key_wait);
  EXPECT_EQ(machine.now(), waiting_since) << "time stands still while the program waits";
  machine.push_key('a');
  EXPECT_EQ(machine.run(), Machine::StepEnd::key_wait);
  EXPECT_EQ(read[0], 'a');
  machine.end_input();
  EXPECT_EQ(machine.run(), Machine::StepEnd::program_ended);
  EXPECT_EQ(read[1], 0x1A) << "an ended input reads as ^Z";
  EXPECT_TRUE(machine.program_ended());
  EXPECT_EQ(machine.exit_code(), 42);
  EXPECT_EQ(machine.run_to_next_frame(), Machine::StepEnd::program_ended);
}

TEST(Stepping, NoMachineBoundIsAClearMessage) {
  EXPECT_DEATH(port_read_byte(0x3DA), "platform operation with no machine running it");
}

// --- observers ---

TEST(Observers, TwoPictureObserversGetTheSameFramesAndNoneGetsNoComposition) {
  struct Case {
    int picture_observers;
    bool cells_observer;
  };
  for (const Case c : {Case{2, false}, Case{0, false}, Case{0, true}}) {
    Machine machine;
    std::vector<uint64_t> seen[2];
    std::vector<std::unique_ptr<FrameWatch>> watchers;
    watchers.reserve(static_cast<size_t>(c.picture_observers));
    for (int i = 0; i < c.picture_observers; ++i) {
      watchers.push_back(std::make_unique<FrameWatch>(machine, true, [&, i](const RetraceFrame& f) {
        seen[i].push_back(frame_hash(*f.picture));
      }));
    }
    uint64_t frames_without_picture = 0;
    if (c.cells_observer) {
      watchers.push_back(std::make_unique<FrameWatch>(machine, false, [&](const RetraceFrame& f) {
        frames_without_picture += f.picture == nullptr;
        EXPECT_EQ(f.cells().cells.size(), 2000u);
      }));
    }
    const StatusChecks key(machine, [](Machine& m, int32_t pass) {
      if (pass == 200) m.push_key(' ');
    });
    run_intro(machine);
    EXPECT_EQ(machine.retraces(), 200u);
    if (c.picture_observers > 0) {
      EXPECT_EQ(machine.frames_composed(), 200u);
      EXPECT_EQ(seen[0].size(), 200u);
      EXPECT_EQ(seen[1], seen[0]);
    } else {
      EXPECT_EQ(machine.frames_composed(), 0u) << "nobody wants pictures";
    }
    if (c.cells_observer) {
      EXPECT_EQ(frames_without_picture, 200u);
    }
  }
}

TEST(Observers, TraceAndASecondPortObserverSeeTheSameAccesses) {
  const ScratchFolder scratch;
  std::string lines;
  std::string error;
  {
    Machine machine;
    const std::unique_ptr<TraceWriter> trace =
        TraceWriter::open(machine, scratch / "run.trace", error);
    ASSERT_TRUE(trace) << error;
    const StatusChecks checks(machine, [](Machine& m, int32_t pass) {
      if (pass == 150) m.push_key(' ');
    });
    int32_t pass = -1;
    const StatusChecks passes(machine, [&](Machine&, int32_t p) { pass = p; });
    const PortWatch watch(machine, [&](const PortAccess& a) {
      if (traced(a)) lines += trace_line(pass, a) + "\n";
    });
    run_intro(machine);
    OutputSet outputs;
    ASSERT_TRUE(trace->finish(outputs, error) && outputs.commit(error)) << error;
  }
  EXPECT_GT(lines.size(), 10000u);
  EXPECT_TRUE(read_whole_file(scratch.path() / "run.trace") == lines);
}

TEST(Observers, DetachedObserverHearsNothingMore) {
  Machine machine;
  int checks = 0;
  auto watch = std::make_unique<StatusChecks>(machine, [&](Machine& m, int32_t pass) {
    ++checks;
    if (pass == 20) m.stop();
  });
  int later_checks = 0;
  const StatusChecks other(machine, [&](Machine& m, int32_t pass) {
    if (pass > 20) ++later_checks;
    if (pass == 40) m.push_key(' ');
  });
  load_intro(machine);
  EXPECT_EQ(machine.run(), Machine::StepEnd::reached) << "stopped by the observer";
  watch.reset();
  EXPECT_EQ(machine.run(), Machine::StepEnd::program_ended);
  EXPECT_EQ(checks, 21);
  EXPECT_EQ(later_checks, 20);
}

}  // namespace
