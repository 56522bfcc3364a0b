// Mathematics from the basic IEEE operations alone (+, -, *, /, sqrt, floor), for the tables the
// sound is made from: the same on every machine whatever its maths library does. Compile what
// uses them with -ffp-contract=off, so that no fused multiply-add rounds differently.
#pragma once

#include <cmath>

namespace plain_math {

inline constexpr double pi = 3.141592653589793238462643383279502884;
inline constexpr double ln10 = 2.302585092994045684017991454684364208;

// sin(pi v), by reduction to |v| <= 1/2 and a Taylor series.
inline double sin_pi(double v) {
  v -= 2.0 * std::floor(v * 0.5 + 0.5);  // now in [-1, 1)
  if (v > 0.5) v = 1.0 - v;
  if (v < -0.5) v = -1.0 - v;
  const double z = pi * v;
  const double z2 = z * z;
  double term = z;
  double sum = z;
  for (int n = 1; n <= 14; ++n) {
    term = -term * z2 / static_cast<double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

inline double cos_pi(double v) {
  return sin_pi(v + 0.5);
}

// e^x for |x| up to a few, by its series.
inline double exp(double x) {
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n <= 40; ++n) {
    term = term * x / n;
    sum += term;
  }
  return sum;
}

}  // namespace plain_math
