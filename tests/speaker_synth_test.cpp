// The sound: the speaker synth (pitch, silence, loudness, determinism, and the quality of the
// band-limited synthesis measured on the spectrum) and the WAV files the recorder writes of it.
#include "platform/speaker_synth.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/wav_writer.h"
#include "music/music.h"
#include "platform/frame_hash.h"

namespace {

constexpr uint64_t pit_hz = SpeakerSynth::pit_clock_hz;
constexpr double sample_hz = SpeakerSynth::sample_rate_hz;
constexpr double pi = 3.141592653589793238462643383279502884;

uint64_t clocks_for_seconds(double seconds) {
  return static_cast<uint64_t>(seconds * static_cast<double>(pit_hz));
}

// PIT channel 2 in mode 3 with its gate open: high for (d + 1) / 2 clocks, low for d / 2. A new
// divisor takes effect at the end of the current half cycle, as the 8254 reloads its count.
class SquareSource {
 public:
  SquareSource(SpeakerSynth& synth, uint32_t divisor, uint64_t start_clock = 0)
      : synth_(synth), divisor_(divisor), edge_clock_(start_clock) {}

  void set_divisor(uint32_t divisor) { divisor_ = divisor; }

  // Emits every edge before end_clock.
  void run_until(uint64_t end_clock) {
    while (edge_clock_ < end_clock) {
      level_ ^= 1;
      synth_.set_level(edge_clock_, level_);
      edge_clock_ += level_ ? (divisor_ + 1) / 2 : divisor_ / 2;
    }
  }

  // The clock at which the half cycle now running ends.
  uint64_t next_edge() const { return edge_clock_; }
  int level() const { return level_; }

 private:
  SpeakerSynth& synth_;
  uint32_t divisor_;
  uint64_t edge_clock_;
  int level_ = 0;
};

std::vector<int16_t> render_held(uint32_t divisor, double seconds) {
  SpeakerSynth synth;
  SquareSource source(synth, divisor);
  std::vector<int16_t> out;
  const uint64_t end = clocks_for_seconds(seconds);
  // In slices of one timer tick, as the machine will render it.
  for (uint64_t clock = 0; clock < end; clock += music_timer_divisor) {
    const uint64_t slice_end = std::min<uint64_t>(end, clock + music_timer_divisor);
    source.run_until(slice_end);
    synth.render_until(slice_end, out);
  }
  return out;
}

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>>& data) {
  const size_t n = data.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) {
      j ^= bit;
    }
    j ^= bit;
    if (i < j) {
      std::swap(data[i], data[j]);
    }
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const double angle = -2.0 * pi / static_cast<double>(length);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += length) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> a = data[start + k];
        const std::complex<double> b = data[start + k + length / 2] * w;
        data[start + k] = a + b;
        data[start + k + length / 2] = a - b;
        w *= step;
      }
    }
  }
}

// Power per bin of the samples under a 4-term Blackman-Harris window, zero-padded to a power of
// two: each bin's share of the mean square, in full scale squared.
struct Spectrum {
  std::vector<double> power;
  double bin_hz = 0;

  double frequency(size_t bin) const { return static_cast<double>(bin) * bin_hz; }
};

Spectrum power_spectrum(const std::vector<int16_t>& samples, size_t first, size_t count) {
  size_t size = 1;
  while (size < count) {
    size <<= 1;
  }
  std::vector<std::complex<double>> data(size);
  double window_energy = 0;
  for (size_t i = 0; i < count; ++i) {
    const double phase = 2.0 * pi * static_cast<double>(i) / static_cast<double>(count - 1);
    const double window = 0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2 * phase) -
                          0.01168 * std::cos(3 * phase);
    window_energy += window * window;
    data[i] = window * samples[first + i] / 32768.0;
  }
  fft(data);
  Spectrum spectrum;
  spectrum.bin_hz = sample_hz / static_cast<double>(size);
  spectrum.power.resize(size / 2 + 1);
  // Parseval: the one-sided bins then sum to the mean square of the samples, in full scale
  // squared (a full-scale sine: 1/2).
  const double scale = 2.0 / (static_cast<double>(size) * window_energy);
  for (size_t k = 0; k <= size / 2; ++k) {
    spectrum.power[k] = std::norm(data[k]) * scale;
  }
  return spectrum;
}

double db(double ratio) {
  return 10.0 * std::log10(std::max(ratio, 1e-30));
}

struct ToneQuality {
  double alias_to_signal_db;
  double worst_spur_dbc;
  double worst_spur_hz;
};

// The energy in 20 Hz - 20 kHz that is not within 3 Hz of a harmonic, against the fundamental's.
ToneQuality measure_tone(const std::vector<int16_t>& samples, double tone_hz) {
  const size_t skip = static_cast<size_t>(0.1 * sample_hz);
  const Spectrum spectrum = power_spectrum(samples, skip, samples.size() - skip);
  constexpr double guard_hz = 3.0;
  auto near_harmonic = [&](double f) {
    const double nearest = std::max(1.0, std::round(f / tone_hz)) * tone_hz;
    return std::abs(f - nearest) <= guard_hz;
  };
  double fundamental = 0;
  double aliases = 0;
  std::vector<double> alias_power(spectrum.power.size(), 0.0);
  for (size_t k = 0; k < spectrum.power.size(); ++k) {
    const double f = spectrum.frequency(k);
    if (std::abs(f - tone_hz) <= guard_hz) {
      fundamental += spectrum.power[k];
    }
    if (f < 20.0 || f > 20000.0 || near_harmonic(f)) {
      continue;
    }
    aliases += spectrum.power[k];
    alias_power[k] = spectrum.power[k];
  }
  // A spur is a sinusoid: its energy spreads over the window's main lobe (+-4 bins of the
  // unpadded length), so sum each bin's neighbourhood of that width.
  const size_t lobe_bins = static_cast<size_t>(
      std::ceil(4.0 * sample_hz / static_cast<double>(samples.size() - skip) / spectrum.bin_hz));
  ToneQuality quality{db(aliases / fundamental), -300.0, 0.0};
  double lobe = 0;
  for (size_t k = 0; k < alias_power.size(); ++k) {
    lobe += alias_power[k];
    if (k >= 2 * lobe_bins + 1) {
      lobe -= alias_power[k - 2 * lobe_bins - 1];
    }
    const double spur = db(lobe / fundamental);
    if (spur > quality.worst_spur_dbc) {
      quality.worst_spur_dbc = spur;
      quality.worst_spur_hz = spectrum.frequency(k - std::min(k, lobe_bins));
    }
  }
  return quality;
}

}  // namespace

TEST(SpeakerSynthQuality, HeldTonesAliasBelowTargets) {
  for (uint32_t divisor : {570u, 2711u, 36157u, 603u, 904u, 1355u, 2032u, 12175u}) {
    SCOPED_TRACE(divisor);
    const double tone_hz = static_cast<double>(pit_hz) / divisor;
    const ToneQuality q = measure_tone(render_held(divisor, 2.0), tone_hz);
    std::printf("divisor %5u (%7.1f Hz): alias/signal %6.1f dB, worst spur %6.1f dBc at %7.1f Hz\n",
                divisor, tone_hz, q.alias_to_signal_db, q.worst_spur_dbc, q.worst_spur_hz);
    EXPECT_LE(q.alias_to_signal_db, -75.0);
    EXPECT_LE(q.worst_spur_dbc, -80.0);
  }
}

namespace {

// Rising zero crossings, with linear interpolation between samples: the tone's frequency.
double measured_frequency_hz(const std::vector<int16_t>& samples, size_t first) {
  double first_crossing = -1;
  double last_crossing = 0;
  int crossings = 0;
  for (size_t i = first + 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double t = static_cast<double>(i - 1) +
                       samples[i - 1] / static_cast<double>(samples[i - 1] - samples[i]);
      if (first_crossing < 0) {
        first_crossing = t;
      }
      last_crossing = t;
      ++crossings;
    }
  }
  if (crossings < 2) {
    return 0;
  }
  return (crossings - 1) * sample_hz / (last_crossing - first_crossing);
}

// Mean square in 20 Hz - 20 kHz against a full-scale sine's, in dB.
double in_band_dbfs(const std::vector<int16_t>& samples, size_t first) {
  const Spectrum spectrum = power_spectrum(samples, first, samples.size() - first);
  double power = 0;
  for (size_t k = 0; k < spectrum.power.size(); ++k) {
    const double f = spectrum.frequency(k);
    if (f >= 20.0 && f <= 20000.0) {
      power += spectrum.power[k];
    }
  }
  return db(power / 0.5);
}

}  // namespace

TEST(SpeakerSynthPitch, HeldDivisorSoundsItsTone) {
  // Across the palette: the deepest bass, odd and even divisors, the top of the upper voices.
  for (uint32_t divisor : {36157u, 29102u, 21694u, 17292u, 12175u, 4058u, 3043u, 2711u, 2281u,
                           2032u, 1207u, 1015u, 677u, 603u, 570u}) {
    SCOPED_TRACE(divisor);
    const double expected_hz = static_cast<double>(pit_hz) / divisor;
    const double measured_hz = measured_frequency_hz(render_held(divisor, 2.0), 9600);
    EXPECT_NEAR(measured_hz, expected_hz, expected_hz * 1e-5);
  }
}

TEST(SpeakerSynthSilence, Divisor18AndConstantLevelsAreSilent) {
  // 66 kHz: 9 clocks high, 9 low. Its fundamental would fold to 18.3 kHz if it leaked through.
  const std::vector<int16_t> ultrasonic = render_held(18, 2.0);
  const double residual_dbfs = in_band_dbfs(ultrasonic, 4800);
  std::printf("divisor 18: in-band residual %.1f dBFS\n", residual_dbfs);
  EXPECT_LE(residual_dbfs, -90.0);
  // It settles at the mid level, as a constant level does.
  EXPECT_LE(std::abs(ultrasonic.back()), 1);

  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    SpeakerSynth synth;
    synth.set_level(1000, level);
    std::vector<int16_t> out;
    synth.render_until(2 * pit_hz, out);
    EXPECT_LE(in_band_dbfs(out, SpeakerSynth::sample_rate_hz), -90.0);  // the second second
    EXPECT_EQ(out.back(), 0);
  }
}

TEST(SpeakerSynthSilence, SwitchingTo18LeavesNoThump) {
  // The switch comes at an arbitrary point of a 2093 Hz square: in its high or low half, and
  // anywhere against the sample grid. The low-frequency energy afterwards is the DC blocker's
  // recovery from the last half cycle.
  for (uint64_t offset : {0ull, 1ull, 97ull, 285ull, 301ull, 444ull, 569ull, 1234ull, 4321ull}) {
    SCOPED_TRACE(offset);
    SpeakerSynth synth;
    SquareSource source(synth, 570);
    std::vector<int16_t> out;
    const uint64_t switch_clock = pit_hz + offset;
    source.run_until(switch_clock);
    source.set_divisor(18);
    const uint64_t last_tone_edge = source.next_edge();
    const uint64_t end = switch_clock + pit_hz / 5;
    source.run_until(end);
    synth.render_until(end, out);

    // From the end of the tone's last band-limited edge, 50 ms, rectangular window.
    const size_t first =
        static_cast<size_t>(last_tone_edge * SpeakerSynth::sample_rate_hz / pit_hz) + 1 +
        SpeakerSynth::kernel_taps;
    const size_t count = 2400;
    std::vector<std::complex<double>> data(4096);
    for (size_t i = 0; i < count; ++i) {
      data[i] = out[first + i] / 32768.0;
    }
    fft(data);
    double low_power = 0;  // mean square over the 50 ms, below 200 Hz
    for (size_t k = 0; static_cast<double>(k) * sample_hz / 4096 < 200.0; ++k) {
      low_power += std::norm(data[k]) * (k == 0 ? 1.0 : 2.0) / (4096.0 * count);
    }
    const double low_dbfs = db(low_power / 0.5);
    std::printf("switch at +%4llu clocks: below 200 Hz %.1f dBFS\n",
                static_cast<unsigned long long>(offset), low_dbfs);
    EXPECT_LE(low_dbfs, -60.0);
  }
}

TEST(SpeakerSynthLevel, SquareSwingsAtMinus6DbfsAndNothingClips) {
  SpeakerSynth synth;
  // The full swing of the cone, low to high, is about half of full scale.
  EXPECT_NEAR(20.0 * std::log10(synth.gain() / 32768.0), -6.0, 1.5);

  const std::vector<int16_t> tone = render_held(2711, 1.0);
  const auto [low, high] = std::minmax_element(tone.begin() + 24000, tone.end());
  // A settled square spans the gain, plus the band-limited edges' overshoot.
  EXPECT_NEAR(*high - *low, synth.gain() * 1.1, synth.gain() * 0.1);

  // The hardest input there is: after a long rest, the level follows the sign of the kernel's
  // lobes around one sample, so that every lobe adds up in that sample (about a 23 kHz square
  // whose phase flips half-way). Then the same again from a long high.
  std::vector<int16_t> out;
  const double clocks_per_sample = static_cast<double>(pit_hz) / sample_hz;
  for (int start_level : {0, 1}) {
    // Low from the start for half a second, or high for a second and a half.
    const double base_sample = start_level == 0 ? 24000.0 : 120000.0;
    if (start_level == 1) {
      synth.set_level(static_cast<uint64_t>((base_sample - 72000.0) * clocks_per_sample), 1);
    }
    // Sinc zero crossings every 48 / 46 samples around the centre, 16 samples before the target.
    const double centre = base_sample + 0.3;
    int level = start_level;
    for (int k = -15; k <= 15; ++k) {
      const double at = centre + k * 48.0 / 46.0;
      level ^= 1;
      synth.set_level(static_cast<uint64_t>(at * clocks_per_sample), level);
    }
    synth.render_until(static_cast<uint64_t>((base_sample + 50.0) * clocks_per_sample), out);
  }
  synth.render_until(static_cast<uint64_t>(240000.0 * clocks_per_sample), out);
  int peak = 0;
  for (int16_t s : out) {
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  std::printf("gain %d, worst-case peak %d\n", synth.gain(), peak);
  EXPECT_GT(peak, synth.gain() * 1.15);  // the input really is harder than any tone
  EXPECT_LT(peak, 32767);
}

TEST(SpeakerSynthTiming, RendersEverySampleBeforeTheClockOnce) {
  SpeakerSynth synth;
  std::vector<int16_t> out;
  synth.render_until(0, out);
  EXPECT_TRUE(out.empty());
  // Sample n lies at n / 48000 s: before clock c when n * 1193182 < c * 48000.
  for (uint64_t clock : {uint64_t{1}, uint64_t{24}, uint64_t{25}, uint64_t{music_timer_divisor},
                         pit_hz, pit_hz + 1}) {
    SCOPED_TRACE(clock);
    synth.render_until(clock, out);
    const uint64_t expected = (clock * SpeakerSynth::sample_rate_hz + pit_hz - 1) / pit_hz;
    EXPECT_EQ(out.size(), expected);
    EXPECT_EQ(synth.samples_rendered(), expected);
  }
  synth.render_until(1000, out);  // earlier: nothing more
  EXPECT_EQ(out.size(), 48001u);
}

TEST(SpeakerSynthTiming, LateLevelChangeIsTakenAtTheFirstOpenSample) {
  // Clock 596591 is exactly sample 24000 (gcd(48000, 1193182) = 2). Render up to sample 24000
  // inclusive; an edge at sample 24000's own time first shows in sample 24001.
  constexpr uint64_t sample_24000_clock = 596591;
  SpeakerSynth late;
  SpeakerSynth on_time;
  std::vector<int16_t> late_out;
  std::vector<int16_t> on_time_out;
  late.render_until(sample_24000_clock + 1, late_out);
  on_time.render_until(sample_24000_clock + 1, on_time_out);
  ASSERT_EQ(late_out.size(), 24001u);
  late.set_level(sample_24000_clock / 2, 1);  // a quarter of a second in the past
  on_time.set_level(sample_24000_clock, 1);
  late.render_until(2 * pit_hz, late_out);
  on_time.render_until(2 * pit_hz, on_time_out);
  EXPECT_EQ(late_out, on_time_out);
  EXPECT_EQ(late_out[24000], 0);
  EXPECT_GT(late_out[24040], 10000);
}

TEST(SpeakerSynthDeterminism, SameSamplesWhateverTheSlicing) {
  // A stream of tones, gated on and off, rendered in one go, per tick, and in ragged slices.
  auto drive = [](SpeakerSynth& synth, std::vector<int16_t>& out, uint64_t slice_clocks) {
    const uint32_t divisors[] = {2711, 18, 12175, 570, 36157, 1810, 18, 603};
    uint64_t clock = 0;
    uint64_t rendered = 0;
    int level = 0;
    for (int tick = 0; tick < 40; ++tick) {
      const uint32_t d = divisors[tick % 8];
      const uint64_t tick_end = clock + music_timer_divisor;
      const bool gated = tick % 13 != 12;
      while (clock < tick_end) {
        level = gated ? level ^ 1 : 0;
        synth.set_level(clock, level);
        clock += level ? (d + 1) / 2 : d / 2;
        while (rendered + slice_clocks <= clock) {
          rendered += slice_clocks;
          synth.render_until(rendered, out);
        }
      }
    }
    synth.render_until(clock + pit_hz / 10, out);
  };
  std::vector<std::vector<int16_t>> outputs;
  for (uint64_t slice :
       {uint64_t{1} << 40, uint64_t{music_timer_divisor}, uint64_t{7}, uint64_t{1001}}) {
    SpeakerSynth synth;
    std::vector<int16_t> out;
    drive(synth, out, slice);
    outputs.push_back(out);
  }
  for (size_t i = 1; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i], outputs[0]) << i;
  }

  // The same on every machine and with every compiler: a checksum of this render. It changes
  // only when the kernel or the fixed point is changed on purpose.
  uint64_t hash = fnv1a_offset_basis;  // FNV-1a, a sample at a time
  for (int16_t s : outputs[0]) hash = (hash ^ static_cast<uint16_t>(s)) * fnv1a_prime;
  std::printf("render checksum %016llx over %zu samples\n", static_cast<unsigned long long>(hash),
              outputs[0].size());
  EXPECT_EQ(hash, 0x22719c17597a1424ull);
}

namespace {

// A folder of its own for each test, removed afterwards.
class WavWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("wav_writer_test." + std::to_string(getpid()) + "." +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path folder_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t little_endian(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  }
  return value;
}

struct WavContents {
  uint32_t format_tag = 0, channels = 0, sample_rate = 0, bits = 0;
  std::vector<int16_t> samples;
};

// Reads the RIFF chunks: the fmt chunk and the data chunk, whatever else lies between.
WavContents parse_wav(const std::string& bytes) {
  WavContents wav;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  EXPECT_EQ(little_endian(bytes, 4, 4), bytes.size() - 8);
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = little_endian(bytes, at + 4, 4);
    if (id == "fmt ") {
      wav.format_tag = little_endian(bytes, at + 8, 2);
      wav.channels = little_endian(bytes, at + 10, 2);
      wav.sample_rate = little_endian(bytes, at + 12, 4);
      wav.bits = little_endian(bytes, at + 22, 2);
    } else if (id == "data") {
      for (uint32_t i = 0; i + 1 < size; i += 2) {
        wav.samples.push_back(static_cast<int16_t>(little_endian(bytes, at + 8 + i, 2)));
      }
    }
    at += 8 + size + (size & 1);
  }
  return wav;
}

}  // namespace

TEST_F(WavWriterTest, WritesMonoPcmAndReplacesTheTargetOnlyWhenFinished) {
  const std::filesystem::path target = folder_ / "show.wav";
  { std::ofstream(target) << "an older recording"; }
  std::string error;
  std::optional<WavWriter> writer = WavWriter::open(target, error);
  ASSERT_TRUE(writer) << error;
  const std::vector<int16_t> samples = render_held(2711, 0.25);
  writer->write(samples.data(), 1000);
  writer->write(samples.data() + 1000, samples.size() - 1000);
  EXPECT_EQ(read_file(target), "an older recording");
  EXPECT_EQ(files().size(), 2u);  // the target and the file being written

  OutputSet outputs;
  ASSERT_TRUE(writer->finish(outputs, error) && outputs.commit(error)) << error;
  EXPECT_EQ(files(), std::vector<std::string>{"show.wav"});
  const WavContents wav = parse_wav(read_file(target));
  EXPECT_EQ(wav.format_tag, 1u);  // integer PCM
  EXPECT_EQ(wav.channels, 1u);
  EXPECT_EQ(wav.sample_rate, SpeakerSynth::sample_rate_hz);
  EXPECT_EQ(wav.bits, 16u);
  EXPECT_EQ(wav.samples, samples);

  EXPECT_FALSE(writer->finish(outputs, error));
}

TEST_F(WavWriterTest, AbandonedWriterLeavesNothing) {
  std::string error;
  {
    std::optional<WavWriter> writer = WavWriter::open(folder_ / "show.wav", error);
    ASSERT_TRUE(writer) << error;
    const int16_t samples[4] = {1, -2, 3, -4};
    writer->write(samples, 4);
    std::optional<WavWriter> moved = std::move(writer);
  }
  EXPECT_TRUE(files().empty());
}

TEST_F(WavWriterTest, ReportsAFolderThatIsNotThere) {
  std::string error;
  EXPECT_FALSE(WavWriter::open(folder_ / "missing" / "show.wav", error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_FALSE(WavWriter::open(folder_ / "", error));
  EXPECT_TRUE(files().empty());
}
