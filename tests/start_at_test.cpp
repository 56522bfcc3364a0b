// A run that starts at pass P: the passes before it replayed unseen and unheard, then the
// pictures, the port accesses and the sound from P on equal those of a whole show from there,
// byte for byte, whatever P is: the first pass, the scenes' edges, the last pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/loader.h"
#include "app/options.h"
#include "frontend_fixture.h"
#include "host/trace_writer.h"
#include "live/replay.h"
#include "machine_fixture.h"
#include "platform/frame_hash.h"
#include "platform/speaker_feed.h"

namespace {

// What a run shows, hears and does from the moment it is watched, up to pass `last` (or the end).
struct Watched {
  std::vector<uint64_t> frames;  // the hash of each retrace's picture
  std::vector<int32_t> frame_pass;
  std::vector<std::string> trace;
  std::vector<int16_t> samples;
  uint64_t first_sample = 0;
};

Watched watch(Machine& machine, int32_t last, const SpeakerSynth& from = SpeakerSynth()) {
  Watched w;
  SpeakerFeed feed(machine, from);
  w.first_sample = feed.samples_rendered();
  uint64_t last_frame_clock = 0;
  const FrameWatch frames(machine, true, [&](const RetraceFrame& frame) {
    // Every edge of the speaker up to a frame has been told by then.
    last_frame_clock = frame.time / units_per_pit_clock;
    w.frames.push_back(frame_hash(*frame.picture));
    w.frame_pass.push_back(machine.pass());
  });
  const PortWatch ports(machine, [&](const PortAccess& access) {
    if (traced(access)) w.trace.push_back(trace_line(machine.pass(), access));
  });
  while (machine.pass() < last && machine.run_to_status_check() == Machine::StepEnd::reached) {
  }
  feed.render_until(last_frame_clock, w.samples);
  return w;
}

TEST(StartAt, FromAnyPassTheRunIsTheWholeShowFromThere) {
  constexpr int32_t stretch = 120;  // passes compared after each start
  Machine whole;
  load_intro(whole);
  const Watched full = watch(whole, std::numeric_limits<int32_t>::max());
  ASSERT_FALSE(full.frames.empty());

  for (const int32_t start : {0, 1, 1260, 1261, 4261, 4262, 7862}) {
    Machine machine;
    load_intro(machine);
    const SpeakerSynth synth = replay_to_pass(machine, start);
    ASSERT_EQ(machine.pass(), start);
    const Watched part = watch(machine, start + stretch, synth);
    SCOPED_TRACE("--start-at " + std::to_string(start));

    // The first frame is the one right after the status check that begins the pass.
    const size_t first_frame =
        static_cast<size_t>(std::find_if(full.frame_pass.begin(), full.frame_pass.end(),
                                         [&](int32_t pass) { return pass >= start; }) -
                            full.frame_pass.begin());
    ASSERT_FALSE(part.frames.empty());
    ASSERT_LE(first_frame + part.frames.size(), full.frames.size());
    EXPECT_TRUE(
        std::equal(part.frames.begin(), part.frames.end(), full.frames.begin() + first_frame));
    EXPECT_EQ(part.frame_pass.front(), start);

    const auto first_line =
        std::find_if(full.trace.begin(), full.trace.end(),
                     [&](const std::string& line) { return std::stoi(line) >= start; });
    ASSERT_LE(part.trace.size(), static_cast<size_t>(full.trace.end() - first_line));
    EXPECT_TRUE(std::equal(part.trace.begin(), part.trace.end(), first_line));

    ASSERT_LE(part.first_sample + part.samples.size(), full.samples.size());
    const auto [got, expected] = std::mismatch(part.samples.begin(), part.samples.end(),
                                               full.samples.begin() + part.first_sample);
    EXPECT_EQ(got, part.samples.end())
        << "sample " << part.first_sample + (got - part.samples.begin()) << " of the show, "
        << (got - part.samples.begin()) << " of the part, is "
        << (got == part.samples.end() ? 0 : *got) << " instead of "
        << (got == part.samples.end() ? 0 : *expected);
  }
}

// The command line's --start-at: a shot and the WAV equal a whole show's.
TEST(StartAt, TheProgramStartsThereWithEveryOutput) {
  const std::filesystem::path folder = scratch_folder("start-at");
  const std::string whole_shot = (folder / "whole.png").string();
  const std::string part_shot = (folder / "part.png").string();
  const std::string whole_wav = (folder / "whole.wav").string();
  const std::string part_wav = (folder / "part.wav").string();
  ASSERT_EQ(shell(program_path() + " --headless --shot 4300:" + whole_shot + " --wav " + whole_wav +
                  " > /dev/null"),
            0);
  ASSERT_EQ(shell(program_path() + " --headless --start-at 4262 --shot 4300:" + part_shot +
                  " --wav " + part_wav + " > /dev/null"),
            0);
  EXPECT_EQ(read_text(part_shot), read_text(whole_shot));
  const std::string whole = read_text(whole_wav);
  const std::string part = read_text(part_wav);
  ASSERT_GT(part.size(), 44u);
  ASSERT_LT(part.size(), whole.size());
  // The part is the whole's last samples (after the 44-byte headers).
  EXPECT_EQ(whole.substr(whole.size() - (part.size() - 44)), part.substr(44));
  std::filesystem::remove_all(folder);
}

}  // namespace
