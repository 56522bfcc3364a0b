// --wav: the speaker's sound of a run, through the machine's timer channel 2 and port 61h.
#include "host/sound_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "app/loader.h"
#include "machine_fixture.h"
#include "platform/machine.h"
#include "platform/speaker_synth.h"

namespace {

std::filesystem::path scratch(const char* name) {
  return std::filesystem::temp_directory_path() /
         (std::string("vgaintro-") + std::to_string(getpid()) + "-" + name);
}

std::vector<int16_t> read_wav(const std::filesystem::path& path, SF_INFO& info) {
  info = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames));
  sf_read_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

constexpr double sample_hz = SpeakerSynth::sample_rate_hz;

// Rising zero crossings a second, over the samples from `from`.
double crossings_per_second(const std::vector<int16_t>& s, size_t from) {
  int crossings = 0;
  for (size_t i = from + 1; i < s.size(); ++i) crossings += s[i - 1] < 0 && s[i] >= 0;
  return crossings * sample_hz / static_cast<double>(s.size() - from);
}

}  // namespace

TEST(SoundFile, HeldDivisorIsItsToneAndTheFileLastsTheRun) {
  const std::filesystem::path path = scratch("tone.wav");
  struct Case {
    uint16_t divisor;
  };
  for (const Case c : {Case{2711}, Case{570}, Case{24350}}) {
    std::string error;
    uint64_t end_clock = 0;
    {
      Machine machine;
      const std::unique_ptr<SoundFile> sound = SoundFile::open(machine, path.string(), error);
      ASSERT_TRUE(sound) << error;
      const ProgramBinding run(machine);
      port_write_byte(0x42, static_cast<uint8_t>(c.divisor));
      port_write_byte(0x42, static_cast<uint8_t>(c.divisor >> 8));
      port_write_byte(0x61, port_read_byte(0x61) | 0x03);
      machine.idle_until(machine.now() + 2 * units_per_second);
      end_clock = machine.pit_clock();
      OutputSet outputs;
      ASSERT_TRUE(sound->finish(outputs, error) && outputs.commit(error)) << error;
    }
    SF_INFO info;
    const std::vector<int16_t> samples = read_wav(path, info);
    EXPECT_EQ(info.samplerate, SpeakerSynth::sample_rate_hz);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ((info.format & SF_FORMAT_SUBMASK), SF_FORMAT_PCM_16);
    EXPECT_NEAR(static_cast<double>(samples.size()),
                static_cast<double>(end_clock) * sample_hz / SpeakerSynth::pit_clock_hz, 1.0);
    const double expected_hz = 1193182.0 / c.divisor;
    EXPECT_NEAR(crossings_per_second(samples, 4800), expected_hz, expected_hz * 0.01 + 1.0)
        << "divisor " << c.divisor;
  }
  std::filesystem::remove(path);
}

TEST(SoundFile, ShortShowSoundsAndLastsItsVirtualTime) {
  const std::filesystem::path path = scratch("show.wav");
  std::string error;
  double run_seconds = 0;
  {
    Machine machine;
    const StatusChecks key(machine, [](Machine& m, int32_t pass) {
      if (pass == 300) m.push_key(' ');
    });
    const std::unique_ptr<SoundFile> sound = SoundFile::open(machine, path.string(), error);
    ASSERT_TRUE(sound) << error;
    run_intro(machine);
    run_seconds = seconds(machine.now());
    OutputSet outputs;
    ASSERT_TRUE(sound->finish(outputs, error) && outputs.commit(error)) << error;
  }
  SF_INFO info;
  const std::vector<int16_t> samples = read_wav(path, info);
  EXPECT_NEAR(static_cast<double>(samples.size()) / sample_hz, run_seconds, 1.0 / sample_hz);
  EXPECT_NEAR(run_seconds, 300 / 70.0866, 0.05);
  double energy = 0;
  for (int16_t s : samples) energy += static_cast<double>(s) * s;
  EXPECT_GT(std::sqrt(energy / static_cast<double>(samples.size())), 500.0) << "the tune plays";
  std::filesystem::remove(path);
}

// A WAV into a pipe (`--wav /dev/stdout | sox ...`): a stream's header, then the samples.
TEST(SoundFile, IntoAPipeIsAStreamOfUnknownLength) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
  std::string error;
  std::optional<WavWriter> writer = WavWriter::open(path, error);
  ASSERT_TRUE(writer) << error;
  const std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768};
  writer->write(samples.data(), samples.size());
  OutputSet outputs;
  ASSERT_TRUE(writer->finish(outputs, error) && outputs.commit(error)) << error;
  close(ends[1]);
  std::vector<uint8_t> bytes(128);
  const ssize_t n = read(ends[0], bytes.data(), bytes.size());
  close(ends[0]);
  ASSERT_EQ(n, 44 + 10);
  const auto le = [&](size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | bytes[at + i];
    return v;
  };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le(20, 2), 1u);  // PCM
  EXPECT_EQ(le(22, 2), 1u);  // mono
  EXPECT_EQ(le(24, 4), static_cast<uint32_t>(SpeakerSynth::sample_rate_hz));
  EXPECT_EQ(le(34, 2), 16u);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(static_cast<int16_t>(le(44 + 2 * i, 2)), samples[i]) << i;
  }
}
