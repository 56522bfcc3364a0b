// The port trace (--trace): its lines, who it says made each access, the golden trace of a short
// run, and the file that appears whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "app/loader.h"
#include "display/video_bios.h"
#include "host/trace_writer.h"
#include "machine_fixture.h"
#include "music/music.h"
#include "program_runner.h"

namespace {

// An access with the pass it happened in, as the trace writes it.
struct PassAccess {
  int32_t pass;
  AccessSource source;
  AccessKind kind;
  uint16_t port;
  uint16_t value;
  bool operator==(const PassAccess&) const = default;
};

PassAccess access(int32_t pass, AccessSource source, AccessKind kind, uint16_t port,
                  uint16_t value) {
  return {pass, source, kind, port, value};
}

PortAccess port_access(const PassAccess& a) {
  return {0, a.source, a.kind, a.port, a.value};
}

std::string trace_line(const PassAccess& a) {
  return trace_line(a.pass, port_access(a));
}

void PrintTo(const PassAccess& a, std::ostream* os) {
  *os << trace_line(a);
}

// Every traced access of a machine with its pass, told apart by the status checks.
class PassTrace : public MachineObserver {
 public:
  explicit PassTrace(Machine& machine) : machine_(machine) {
    machine.attach(*this, {.ports = true, .status_checks = true});
  }
  ~PassTrace() { machine_.detach(*this); }
  void on_port_access(const PortAccess& a) override {
    if (traced(a)) trace.push_back({pass, a.source, a.kind, a.port, a.value});
  }
  void on_status_check(Machine&) override { ++pass; }

  std::vector<PassAccess> trace;
  int32_t pass = -1;

 private:
  Machine& machine_;
};

TEST(Trace, LineNamesPassSourceKindPortAndValue) {
  struct Case {
    PassAccess access;
    const char* line;
  };
  const Case cases[] = {
      {access(-1, AccessSource::bios, AccessKind::out, 0x3C6, 0xFF), "-1 bios out 3C6 FF"},
      {access(4262, AccessSource::main, AccessKind::out, 0x3D4, 0x0D), "4262 main out 3D4 0D"},
      {access(1261, AccessSource::main, AccessKind::outw, 0x3D4, 0x8F18),
       "1261 main outw 3D4 8F18"},
      {access(0, AccessSource::main, AccessKind::outw, 0x3D4, 0x0007), "0 main outw 3D4 0007"},
      {access(7863, AccessSource::irq, AccessKind::out, 0x42, 0x0A), "7863 irq out 42 0A"},
      {access(12, AccessSource::main, AccessKind::in, 0x61, 0x13), "12 main in 61 13"},
      {access(3, AccessSource::main, AccessKind::in, 0x3C1, 0x2C), "3 main in 3C1 2C"},
  };
  for (const Case& c : cases) EXPECT_EQ(trace_line(c.access), c.line);
}

TEST(Trace, LeavesOutOnlyTheReadsOfInputStatus) {
  const auto traced_access = [](AccessSource source, AccessKind kind, uint16_t port) {
    return traced(PortAccess{0, source, kind, port, 0});
  };
  EXPECT_FALSE(traced_access(AccessSource::main, AccessKind::in, 0x3DA));
  EXPECT_FALSE(traced_access(AccessSource::bios, AccessKind::in, 0x3DA));
  EXPECT_TRUE(traced_access(AccessSource::main, AccessKind::out, 0x3DA));
  EXPECT_TRUE(traced_access(AccessSource::main, AccessKind::in, 0x3D4));
  EXPECT_TRUE(traced_access(AccessSource::main, AccessKind::in, 0x3BA));
}

// --- the golden trace ---

// The trace of `vgaintro --headless --key-at 12`: the start-up, twelve passes of the logo with
// the music's ticks, and the shut-down. Its only bytes from the asset bank are the music's
// divisors at port 42h, so it changes when the tune changes (or the port traffic does), and
// then it is regenerated with VGAINTRO_UPDATE_GOLDEN=1 (see the failure message).
const char golden_trace[] = VGAINTRO_SOURCE_DIR "/tests/fixtures/trace/key_at_12.txt";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Trace, ShortRunMatchesTheGoldenFile) {
  const ScratchFolder scratch;
  const std::string trace_path = scratch / "run.trace";
  const ProgramResult result =
      run_vgaintro({"--headless", "--key-at", "12", "--trace", trace_path}, scratch);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string trace = read_whole_file(trace_path);

  const char* update = std::getenv("VGAINTRO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(golden_trace, std::ios::binary) << trace;
    std::printf("wrote %s: review it with git diff before committing\n", golden_trace);
  }

  const std::vector<std::string> expected = lines_of(read_whole_file(golden_trace));
  const std::vector<std::string> actual = lines_of(trace);
  ASSERT_FALSE(expected.empty()) << golden_trace << " is missing or empty";
  const char* hint =
      "\nThe port trace of `vgaintro --headless --key-at 12` is not the golden one. If the port "
      "traffic changed on purpose (a new tune sends other divisors to 42h), regenerate it with\n"
      "  VGAINTRO_UPDATE_GOLDEN=1 build/release/tests/vgaintro_tests "
      "--gtest_filter=Trace.ShortRunMatchesTheGoldenFile\nand review the change with git diff "
      "tests/fixtures/trace/.";
  for (size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "first difference at line " << i + 1 << hint;
  }
  ASSERT_EQ(actual.size(), expected.size()) << "the traces differ in length" << hint;
  EXPECT_EQ(trace.back(), '\n');
}

// --- who made each access ---

std::vector<PassAccess> traced_show(int32_t key_at_pass) {
  Machine machine;
  const StatusChecks key(machine, [&](Machine& m, int32_t pass) {
    if (pass == key_at_pass) m.push_key(' ');
  });
  PassTrace trace(machine);
  run_intro(machine);
  return trace.trace;
}

std::vector<Access> without_pass_and_source(const std::vector<PassAccess>& trace) {
  std::vector<Access> result;
  result.reserve(trace.size());
  for (const PassAccess& a : trace) result.push_back({a.kind, a.port, a.value});
  return result;
}

// The maximal runs of consecutive accesses from one source.
std::vector<std::vector<PassAccess>> runs_of(const std::vector<PassAccess>& trace,
                                             AccessSource source) {
  std::vector<std::vector<PassAccess>> runs;
  bool in_run = false;
  for (const PassAccess& a : trace) {
    if (a.source != source) {
      in_run = false;
      continue;
    }
    if (!in_run) runs.emplace_back();
    in_run = true;
    runs.back().push_back(a);
  }
  return runs;
}

// The number of runs of the music's handler in a trace: each sends a divisor's low and high
// bytes to 42h and then the end of interrupt, and nothing else of the trace is irq's.
size_t handler_runs(const std::vector<PassAccess>& trace) {
  std::vector<Access> handler;
  for (const PassAccess& a : trace) {
    if (a.source == AccessSource::irq) handler.push_back({a.kind, a.port, a.value});
  }
  EXPECT_EQ(handler.size() % 3, 0u);
  for (size_t i = 0; i + 2 < handler.size(); i += 3) {
    EXPECT_EQ(handler[i].port, 0x42) << "handler access " << i;
    EXPECT_EQ(handler[i + 1].port, 0x42) << "handler access " << i + 1;
    EXPECT_EQ(handler[i + 2], out(0x20, 0x20)) << "handler access " << i + 2;
  }
  return handler.size() / 3;
}

// Into all three scenes: the start-up, the scene switches at 1261 and 4262, the shut-down.
TEST(Trace, ShowAccessesCarryTheirSource) {
  const int32_t key_pass = 4300;
  const std::vector<PassAccess> trace = traced_show(key_pass);
  ASSERT_FALSE(trace.empty());
  // The trace begins with the program's own mode set; the power-on's is not part of the run.
  EXPECT_EQ(trace.front(), access(-1, AccessSource::bios, AccessKind::out, 0x3C6, 0xFF));

  // Ports that only the video BIOS, only the music's handler or only the program's own code
  // touch in this show.
  const std::map<uint16_t, AccessSource> only_source = {
      {0x3C2, AccessSource::bios}, {0x3C4, AccessSource::bios}, {0x3C5, AccessSource::bios},
      {0x3C6, AccessSource::bios}, {0x3C8, AccessSource::bios}, {0x3C9, AccessSource::bios},
      {0x20, AccessSource::irq},   {0x42, AccessSource::irq},   {0x40, AccessSource::main},
      {0x43, AccessSource::main},  {0x61, AccessSource::main}};
  int32_t previous_pass = -1;
  for (size_t i = 0; i < trace.size(); ++i) {
    const PassAccess& a = trace[i];
    const std::string where = "line " + std::to_string(i + 1) + ": " + trace_line(a);
    ASSERT_GE(a.pass, previous_pass) << where;
    ASSERT_LE(a.pass, key_pass) << where;
    previous_pass = a.pass;
    const auto only = only_source.find(a.port);
    if (only != only_source.end()) {
      ASSERT_EQ(a.source, only->second) << where;
    }
  }

  // INT 10h runs twice as one block each: the start-up's mode set and cursor shape at pass -1,
  // the shut-down's mode set in the last pass, the same accesses as the first mode set.
  const std::vector<std::vector<PassAccess>> bios_runs = runs_of(trace, AccessSource::bios);
  ASSERT_EQ(bios_runs.size(), 2u);
  EXPECT_EQ(bios_runs[0].back().pass, -1);
  EXPECT_EQ(bios_runs[1].front().pass, key_pass);
  std::vector<Access> start_up = without_pass_and_source(bios_runs[0]);
  const std::vector<Access> cursor_off = {out(0x3D4, 0x0A), out(0x3D5, 0x20), out(0x3D4, 0x0B),
                                          out(0x3D5, 0x00)};
  ASSERT_GT(start_up.size(), cursor_off.size());
  EXPECT_EQ(std::vector<Access>(start_up.end() - 4, start_up.end()), cursor_off);
  start_up.resize(start_up.size() - 4);
  EXPECT_EQ(without_pass_and_source(bios_runs[1]), start_up);

  // The music's handler: the divisor's low and high bytes to 42h, then the end of interrupt,
  // about 59.92 times a second against 70.09 passes.
  const size_t ticks = handler_runs(trace);
  const double expected_ticks =
      key_pass * (1193182.0 / music_timer_divisor) / (28322000.0 / 404100);
  EXPECT_NEAR(static_cast<double>(ticks), expected_ticks, 3.0);
}

class TraceOnMachine : public MachineTest {
 protected:
  TraceOnMachine() { music_load(); }
  void idle_pit_clocks(uint64_t clocks) {
    machine_.idle_until(machine_.now() + clocks * units_per_pit_clock);
  }
  std::vector<PassAccess> take_trace() { return std::exchange(trace_.trace, {}); }

  PassTrace trace_{machine_};
};

// The BIOS's own INT 8 before the music starts and after it stops: its end of interrupt is the
// only access it makes, and it is the handler's.
TEST_F(TraceOnMachine, BiosTimerInterruptIsIrq) {
  const PassAccess bios_end_of_interrupt =
      access(-1, AccessSource::irq, AccessKind::out, 0x20, 0x20);
  idle_pit_clocks(65536);  // one period of the BIOS's 18.2 Hz timer
  EXPECT_EQ(take_trace(), std::vector<PassAccess>{bios_end_of_interrupt});

  music_start();
  idle_pit_clocks(uint64_t{3} * music_timer_divisor);
  music_stop();
  const std::vector<PassAccess> with_music = take_trace();
  EXPECT_EQ(handler_runs(with_music), 3u);

  idle_pit_clocks(2 * 65536 + 2);
  EXPECT_EQ(take_trace(), (std::vector<PassAccess>{bios_end_of_interrupt, bios_end_of_interrupt}));
}

// A timer interrupt in the middle of INT 10h: the handler's accesses are irq, every other
// access of the mode set stays bios, in the same order as an undisturbed mode set.
TEST_F(TraceOnMachine, InterruptInsideVideoBiosIsIrq) {
  bios_set_video_mode(3);
  const std::vector<Access> undisturbed = without_pass_and_source(take_trace());

  set_interrupt_vector(8, music_tick);
  port_write_byte(0x43, 0x34);
  port_write_byte(0x40, 30);  // divisor 30: an interrupt every 25 us
  port_write_byte(0x40, 0);
  take_trace();
  bios_set_video_mode(3);
  port_write_byte(0x3D4, 0x0D);
  const std::vector<PassAccess> disturbed = take_trace();

  std::vector<PassAccess> bios_part;
  for (const PassAccess& a : disturbed) {
    if (a.source == AccessSource::bios) bios_part.push_back(a);
  }
  EXPECT_EQ(without_pass_and_source(bios_part), undisturbed);
  handler_runs(disturbed);
  // The mode set's 400 or so port accesses take some 400 us: a dozen of the handler's runs cut
  // them into pieces. (Its 32768 writes to text memory are not points of interruption.)
  EXPECT_GT(runs_of(disturbed, AccessSource::bios).size(), 10u);
  EXPECT_EQ(disturbed.back(), access(-1, AccessSource::main, AccessKind::out, 0x3D4, 0x0D));
}

// --- the file ---

TEST(Trace, UnwritablePathFailsBeforeTheShowStarts) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  const ScratchFolder scratch;
  const Case cases[] = {
      {"a missing folder", {"--trace", scratch / "no-such-folder/show.trace"}},
      {"a folder", {"--trace", scratch.path().string()}},
      {"an empty name", {"--trace", ""}},
      {"no name", {"--trace"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--headless"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult result = run_vgaintro(arguments, scratch);
    EXPECT_NE(result.exit_code, 0) << c.what;
    EXPECT_EQ(result.out, "") << c.what << ": the show ran";
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.what << result.err;
    EXPECT_EQ(result.err.rfind("vgaintro: ", 0), 0u) << c.what << ": " << result.err;
    EXPECT_EQ(scratch.names(), std::vector<std::string>{}) << c.what;
  }
}

// Lines reach the file while the show runs (nothing waits in memory for the end), under the
// temporary name; the file itself appears only when the trace is complete.
TEST(Trace, FileGrowsDuringTheRunAndAppearsWholeAtTheEnd) {
  const ScratchFolder scratch;
  const std::string path = scratch / "show.trace";
  Machine machine;
  std::string error;
  std::unique_ptr<TraceWriter> writer = TraceWriter::open(machine, path, error);
  ASSERT_TRUE(writer) << error;

  bool final_exists = true;
  uintmax_t bytes_so_far = 0;
  const StatusChecks watcher(machine, [&](Machine& m, int32_t pass) {
    if (pass == 4000) {
      final_exists = std::filesystem::exists(path);
      bytes_so_far = std::filesystem::file_size(writer->temporary_path());
    }
    if (pass == 4300) m.push_key(' ');
  });
  const PassTrace lines(machine);
  run_intro(machine);
  OutputSet outputs;
  ASSERT_TRUE(writer->finish(outputs, error) && outputs.commit(error)) << error;

  EXPECT_FALSE(final_exists);
  EXPECT_GT(bytes_so_far, 100000u);
  const std::string trace = read_whole_file(path);
  EXPECT_GT(trace.size(), bytes_so_far);
  EXPECT_EQ(static_cast<size_t>(std::count(trace.begin(), trace.end(), '\n')), lines.trace.size());
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"show.trace"});
}

TEST(Trace, UnfinishedTraceLeavesNoFile) {
  const ScratchFolder scratch;
  {
    Machine machine;
    std::string error;
    const std::unique_ptr<TraceWriter> writer =
        TraceWriter::open(machine, scratch / "abandoned.trace", error);
    ASSERT_TRUE(writer) << error;
    const ProgramBinding run(machine);
    port_write_byte(0x3D4, 0x0D);
  }
  EXPECT_EQ(scratch.names(), std::vector<std::string>{});
}

}  // namespace
