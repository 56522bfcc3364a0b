#include "platform/speaker_cone.h"

#include <algorithm>
#include <cmath>

#include "platform/plain_math.h"
#include "platform/speaker_synth.h"

namespace {

constexpr double sample_rate = SpeakerSynth::sample_rate_hz;

enum class Kind { high_pass_2, high_pass_1, peak, low_pass_2, low_pass_1 };

struct Section {
  Kind kind;
  double frequency_hz;
  double q = 0.7071;
  double gain_db = 0;
};

// The model, low to high. A 2 1/4-inch cone resonates at about 450 Hz (57 mm: 450 Hz +-20 %; a
// 40 mm one at 380 Hz), lightly damped: below, the level falls at 12 dB an octave, and more,
// since the case does not close the cone's back. Between 1 and 3 kHz the case colours it: a
// hump from the cavity behind the front panel and a notch where the sound reflected inside meets
// the direct sound. At about 3.8 kHz the cone breaks up into a peak; above 6 kHz it rolls off,
// 12 dB down by 10 kHz and steeply after.
constexpr Section model[SpeakerCone::sections] = {
    {Kind::high_pass_2, 470, 1.8},  // the cone's resonance
    {Kind::high_pass_1, 150},       // the open back
    {Kind::peak, 1200, 1.4, 2.0},   // the case's cavity
    {Kind::peak, 2400, 3.0, -4.0},  // the reflection inside the case
    {Kind::peak, 3800, 2.5, 8.0},   // the cone's break-up
    {Kind::low_pass_2, 7000, 0.7},  // the high roll-off
    {Kind::low_pass_1, 14000},
};

// What the model does: the response of the filter above, for the tests to hold it to.
constexpr ConeResponse response_table[] = {
    {100, -34.8}, {200, -18.5}, {300, -8.7},  {400, -1.2},    {500, 2.1},     {700, 0.9},
    {1000, 0.0},  {1500, -1.2}, {2000, -3.4}, {2500, -5.1},   {3000, -1.2},   {3800, 4.1},
    {5000, -1.8}, {6000, -4.3}, {8000, -8.2}, {10000, -12.7}, {12000, -17.6}, {16000, -29.4},
};

constexpr int coefficient_bits = 28;
constexpr int signal_bits = 12;  // below the sample's unit

// b0, b1, b2, a1, a2 (a0 = 1), in Q28.
using Coefficients = std::array<int64_t, 5>;

// The bilinear transform's sections (the cookbook's second-order ones; the first-order ones from
// tan(pi f / fs)), worked out with basic operations.
std::array<double, 5> design(const Section& s) {
  const double w = 2.0 * s.frequency_hz / sample_rate;  // in units of pi
  const double sin_w = plain_math::sin_pi(w);
  const double cos_w = plain_math::cos_pi(w);
  const double alpha = sin_w / (2.0 * s.q);
  const double k = plain_math::sin_pi(w / 2) / plain_math::cos_pi(w / 2);  // tan(pi f / fs)
  double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (s.kind) {
    case Kind::high_pass_2:
      b0 = b2 = (1 + cos_w) / 2;
      b1 = -(1 + cos_w);
      a0 = 1 + alpha, a1 = -2 * cos_w, a2 = 1 - alpha;
      break;
    case Kind::low_pass_2:
      b0 = b2 = (1 - cos_w) / 2;
      b1 = 1 - cos_w;
      a0 = 1 + alpha, a1 = -2 * cos_w, a2 = 1 - alpha;
      break;
    case Kind::peak: {
      const double a = plain_math::exp(s.gain_db / 40.0 * plain_math::ln10);
      b0 = 1 + alpha * a, b1 = -2 * cos_w, b2 = 1 - alpha * a;
      a0 = 1 + alpha / a, a1 = -2 * cos_w, a2 = 1 - alpha / a;
      break;
    }
    case Kind::high_pass_1:
      b0 = 1, b1 = -1;
      a0 = 1 + k, a1 = k - 1;
      break;
    case Kind::low_pass_1:
      b0 = k, b1 = k;
      a0 = 1 + k, a1 = k - 1;
      break;
  }
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

const std::array<Coefficients, SpeakerCone::sections>& coefficients() {
  static const auto table = [] {
    std::array<Coefficients, SpeakerCone::sections> t{};
    for (int i = 0; i < SpeakerCone::sections; ++i) {
      const std::array<double, 5> c = design(model[i]);
      for (int j = 0; j < 5; ++j) {
        t[i][j] = static_cast<int64_t>(std::floor(c[j] * (int64_t{1} << coefficient_bits) + 0.5));
      }
    }
    return t;
  }();
  return table;
}

// |H(e^{j 2 pi f / fs})|^2 of the quantised sections, by real arithmetic.
double power_at(double frequency_hz) {
  const double w = 2.0 * frequency_hz / sample_rate;
  const double c1 = plain_math::cos_pi(w), s1 = plain_math::sin_pi(w);
  const double c2 = plain_math::cos_pi(2 * w), s2 = plain_math::sin_pi(2 * w);
  constexpr double one = static_cast<double>(int64_t{1} << coefficient_bits);
  double power = 1;
  for (const Coefficients& k : coefficients()) {
    const auto at = [&](int j) { return static_cast<double>(k[j]) / one; };
    const double b0 = at(0), b1 = at(1), b2 = at(2), a1 = at(3), a2 = at(4);
    const double nr = b0 + b1 * c1 + b2 * c2, ni = -(b1 * s1 + b2 * s2);
    const double dr = 1 + a1 * c1 + a2 * c2, di = -(a1 * s1 + a2 * s2);
    power *= (nr * nr + ni * ni) / (dr * dr + di * di);
  }
  return power;
}

// The output's level: 1 kHz passes as it is.
int64_t makeup_q16() {
  static const int64_t makeup =
      static_cast<int64_t>(std::floor(65536.0 / std::sqrt(power_at(1000)) + 0.5));
  return makeup;
}

}  // namespace

std::span<const ConeResponse> cone_response() {
  return response_table;
}

SpeakerCone::SpeakerCone() = default;

double SpeakerCone::response_db(double frequency_hz) {
  return 10.0 * std::log10(power_at(frequency_hz) / power_at(1000));
}

void SpeakerCone::filter(int16_t* samples, size_t count) {
  const auto& k = coefficients();
  const int64_t makeup = makeup_q16();
  constexpr int64_t round = int64_t{1} << (coefficient_bits - 1);
  // A section's output is held within 2^31 (eight times full scale), so that no product can
  // overflow whatever comes in.
  constexpr int64_t limit = int64_t{1} << 31;
  for (size_t n = 0; n < count; ++n) {
    int64_t x = int64_t{samples[n]} << signal_bits;
    for (int i = 0; i < sections; ++i) {
      State& s = state_[i];
      const int64_t acc =
          k[i][0] * x + k[i][1] * s.x1 + k[i][2] * s.x2 - k[i][3] * s.y1 - k[i][4] * s.y2;
      const int64_t y = std::clamp((acc + round) >> coefficient_bits, -limit, limit);
      s.x2 = s.x1;
      s.x1 = x;
      s.y2 = s.y1;
      s.y1 = y;
      x = y;
    }
    const int64_t out = (x * makeup + (int64_t{1} << (signal_bits + 15))) >> (signal_bits + 16);
    samples[n] = static_cast<int16_t>(std::clamp<int64_t>(out, -32768, 32767));
  }
}
