// The speaker as a cone (--speaker cone): the filter's response is the model's table, measured
// with tones through the integer filter itself; a block goes on where the last ended; and the
// program's WAV through the cone is one whole run's from any start, never clipped.
#include "platform/speaker_cone.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "app/loader.h"
#include "frontend_fixture.h"
#include "live/replay.h"
#include "platform/plain_math.h"
#include "platform/speaker_feed.h"

namespace {

constexpr double sample_hz = 48000;

// The level of a tone at `frequency_hz` through the cone, in dB against the tone itself: after
// a settling half second, over a whole number of periods near a quarter of a second.
double measured_db(double frequency_hz) {
  constexpr double amplitude = 8000;
  const size_t settle = 24000;
  const double periods = std::ceil(0.25 * frequency_hz);
  const auto measured = static_cast<size_t>(std::floor(periods * sample_hz / frequency_hz));
  std::vector<int16_t> tone(settle + measured);
  for (size_t n = 0; n < tone.size(); ++n) {
    tone[n] = static_cast<int16_t>(std::lround(
        amplitude * plain_math::sin_pi(2.0 * frequency_hz * static_cast<double>(n) / sample_hz)));
  }
  std::vector<int16_t> out = tone;
  SpeakerCone cone;
  cone.filter(out.data(), out.size());
  double in_power = 0, out_power = 0;
  for (size_t n = settle; n < tone.size(); ++n) {
    in_power += static_cast<double>(tone[n]) * tone[n];
    out_power += static_cast<double>(out[n]) * out[n];
  }
  return 10 * std::log10(out_power / in_power);
}

TEST(SpeakerCone, ResponseIsTheModelsTable) {
  const auto table = cone_response();
  ASSERT_GE(table.size(), 10u);
  for (const ConeResponse& point : table) {
    // The coefficients give the table's level...
    EXPECT_NEAR(SpeakerCone::response_db(point.frequency_hz), point.level_db, 0.15)
        << point.frequency_hz << " Hz";
    // ...and so does the integer filter itself, tone by tone (at 1 kHz within the rounding of
    // its level).
    EXPECT_NEAR(measured_db(point.frequency_hz), point.level_db, 0.3)
        << point.frequency_hz << " Hz measured";
  }
  // The shape a small cone has: the resonance above its neighbours, little below it, the
  // break-up peak, and the roll-off.
  EXPECT_LT(measured_db(150), -20);
  EXPECT_GT(measured_db(480), measured_db(800));
  EXPECT_GT(measured_db(3800), measured_db(3000) + 3);
  EXPECT_LT(measured_db(14000), -20);
}

TEST(SpeakerCone, ABlockGoesOnWhereTheLastEnded) {
  std::mt19937 random(3);
  std::vector<int16_t> signal(20000);
  // A square wave with steps in it, as the speaker makes them, at full scale.
  for (size_t n = 0; n < signal.size(); ++n) {
    signal[n] = (n / 37) % 2 == 0 ? 32767 : -32768;
  }
  std::vector<int16_t> whole = signal;
  SpeakerCone one;
  one.filter(whole.data(), whole.size());
  std::vector<int16_t> blocks = signal;
  SpeakerCone many;
  for (size_t at = 0; at < blocks.size();) {
    const size_t count = std::min<size_t>(random() % 700, blocks.size() - at);
    many.filter(blocks.data() + at, count);
    at += count;
  }
  EXPECT_EQ(blocks, whole);
  EXPECT_NE(whole, signal);
}

// A live front-end's resumption: the replay to a moment of a live run hears the speaker through
// a cone too, and the sound through it goes on as the whole run's, sample for sample.
TEST(SpeakerCone, AReplayHeardToAMomentGoesOnAsTheWholeRun) {
  constexpr int32_t pass = 2000;
  constexpr int frames = 35;  // half a second
  // The whole run through the cone, from power-on to a frame's end half a second after the
  // pass, and half a second more.
  Machine whole;
  load_intro(whole);
  std::vector<int16_t> expected;
  MachineTime now = 0;
  size_t heard_by_now = 0;
  {
    SpeakerFeed feed(whole);
    replay_unheard(whole, pass);
    for (int frame = 0; frame < frames; ++frame) whole.run_to_next_frame();
    feed.render_until(whole.pit_clock(), expected);
    now = whole.now();
    heard_by_now = expected.size();
    for (int frame = 0; frame < frames; ++frame) whole.run_to_next_frame();
    feed.render_until(whole.pit_clock(), expected);
  }
  SpeakerCone whole_cone;
  whole_cone.filter(expected.data(), expected.size());
  expected.erase(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(heard_by_now));

  // The replay to that moment, then the next half second heard from it.
  Machine replayed;
  load_intro(replayed);
  SpeakerCone cone;
  const SpeakerSynth synth = replay_heard_to(replayed, pass, now, &cone);
  ASSERT_EQ(replayed.now(), now);
  std::vector<int16_t> after;
  {
    SpeakerFeed feed(replayed, synth);
    for (int frame = 0; frame < frames; ++frame) replayed.run_to_next_frame();
    feed.render_until(replayed.pit_clock(), after);
  }
  cone.filter(after.data(), after.size());
  ASSERT_GT(after.size(), 20000u);
  EXPECT_EQ(after, expected);
}

std::vector<int16_t> read_wav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames));
  sf_read_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

// The program's --wav through the cone: the whole show's, never clipped, unlike the flat one;
// from --start-at, the same samples as the whole run's from there; and the recorder's the same.
TEST(SpeakerCone, TheProgramsWavFromAnyStartIsTheWholeRuns) {
  const std::filesystem::path folder = scratch_folder("cone");
  const std::string flat = (folder / "flat.wav").string();
  const std::string whole = (folder / "whole.wav").string();
  const std::string part = (folder / "part.wav").string();
  const std::string recorded = (folder / "recorded.wav").string();
  ASSERT_EQ(shell(program_path() + " --headless --key-at 5000 --wav " + flat + " > /dev/null"), 0);
  ASSERT_EQ(shell(program_path() + " --headless --key-at 5000 --speaker cone --wav " + whole +
                  " > /dev/null"),
            0);
  ASSERT_EQ(
      shell(program_path() + " --headless --start-at 4262 --key-at 5000 --speaker cone --wav " +
            part + " > /dev/null"),
      0);
  // The recorder's sound goes through the same cone.
  ASSERT_EQ(shell(program_path() + " --record " + recorded +
                  " --start-at 4262 --key-at 5000 --speaker cone > /dev/null"),
            0);
  EXPECT_EQ(read_wav(recorded), read_wav(part));
  const std::vector<int16_t> flat_samples = read_wav(flat);
  const std::vector<int16_t> cone = read_wav(whole);
  const std::vector<int16_t> tail = read_wav(part);
  ASSERT_EQ(cone.size(), flat_samples.size());
  ASSERT_GT(tail.size(), 48000u);
  ASSERT_LT(tail.size(), cone.size());
  EXPECT_TRUE(
      std::equal(tail.begin(), tail.end(), cone.end() - static_cast<ptrdiff_t>(tail.size())));
  EXPECT_NE(cone, flat_samples);
  const auto [low, high] = std::minmax_element(cone.begin(), cone.end());
  EXPECT_GT(*low, -32768);
  EXPECT_LT(*high, 32767);
  EXPECT_GT(*high, 8000) << "the tune should sound";
  std::filesystem::remove_all(folder);
}

}  // namespace
