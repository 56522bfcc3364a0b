// The constant tables of the show's initialised data that lead into the asset bank or drive the
// scenes: the big font's widths, the logo fade ramp, the scroller's panning steps and text, and
// the wave panel's sine table.
#include <array>

#include "assets/bank.h"

// Width in cells of each big-font glyph: A-Z, full stop, exclamation mark, question mark, space.
const uint8_t glyph_widths[30] = {19, 19, 19, 19, 19, 19, 19, 19, 15, 19, 19, 19, 25, 18, 19,
                                  19, 19, 19, 20, 19, 19, 19, 25, 18, 19, 19, 7,  13, 16, 10};

// Text attributes of the logo band, one per fade step: black, blue, cyan, light blue, light cyan,
// yellow, three times bright white, and back. Background black throughout.
const uint8_t fade_table[15] = {0x00, 0x01, 0x03, 0x09, 0x0B, 0x0E, 0x0F, 0x0F,
                                0x0F, 0x0E, 0x0B, 0x09, 0x03, 0x01, 0x00};

// Horizontal Pixel Panning values for the five frames of one cell's move. With 9-dot cells the
// register shifts by 0 pixels for 8 and by n + 1 for n = 0..7: 0, 2, 4, 6, 8 pixels.
const uint8_t pan_sequence[5] = {8, 1, 3, 5, 7};

// The scroller's message: 47 characters and the NUL at index scroll_text_last, which is drawn as
// one more blank glyph before the text starts again.
const char scroll_text[48] = "WE LOVE TALMORAK!! ...PARTY ON...              ";
static_assert(sizeof "WE LOVE TALMORAK!! ...PARTY ON..." - 1 == 33);
static_assert(sizeof "WE LOVE TALMORAK!! ...PARTY ON...              " == 48);

namespace {

constexpr double pi = 3.14159265358979323846;

// sin(x) for |x| <= pi/2 by its Taylor series; 12 terms are far beyond double precision there.
constexpr double quarter_wave_sine(double x) {
  double term = x, sum = x;
  for (int n = 1; n < 12; ++n) {
    term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

// 180 + 180 sin(2 pi i / 512), rounded to the nearest integer. The sine comes from the first
// quarter wave by symmetry, so the series is only ever evaluated on [0, pi/2].
constexpr std::array<int16_t, 512> make_wave_table() {
  std::array<int16_t, 512> table{};
  for (int i = 0; i < 512; ++i) {
    const int in_half = i % 256;
    const int in_quarter = in_half <= 128 ? in_half : 256 - in_half;
    const double sine = quarter_wave_sine(2.0 * pi * in_quarter / 512.0) * (i < 256 ? 1.0 : -1.0);
    // The value is never negative, so adding one half and truncating rounds to nearest.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): std::lround is not constexpr before C++23
    table[static_cast<size_t>(i)] = static_cast<int16_t>(180.0 + 180.0 * sine + 0.5);
  }
  return table;
}

constexpr std::array<int16_t, 512> wave_values = make_wave_table();
static_assert(wave_values[0] == 180 && wave_values[128] == 360 && wave_values[144] == 357 &&
              wave_values[384] == 0 && wave_values[511] == 178);

}  // namespace

// The wave panel's sine: 512 steps of one full swing, 0 to 360 around 180. An array can only be
// spelled out element by element, so the macros list the 512 computed values in order.
#define WAVE_1(i) wave_values[i]
#define WAVE_8(i)                                                                                 \
  WAVE_1(i), WAVE_1((i) + 1), WAVE_1((i) + 2), WAVE_1((i) + 3), WAVE_1((i) + 4), WAVE_1((i) + 5), \
      WAVE_1((i) + 6), WAVE_1((i) + 7)
#define WAVE_64(i)                                                                  \
  WAVE_8(i), WAVE_8((i) + 8), WAVE_8((i) + 16), WAVE_8((i) + 24), WAVE_8((i) + 32), \
      WAVE_8((i) + 40), WAVE_8((i) + 48), WAVE_8((i) + 56)
const int16_t wave_table[512] = {WAVE_64(0),   WAVE_64(64),  WAVE_64(128), WAVE_64(192),
                                 WAVE_64(256), WAVE_64(320), WAVE_64(384), WAVE_64(448)};
#undef WAVE_64
#undef WAVE_8
#undef WAVE_1
