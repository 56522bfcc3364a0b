#include "tools/sprites/fixed_math.h"

#include <cmath>

namespace {

// 2 pi as the nearest double and the remainder, so that taking whole turns off an angle loses
// only about 1e-16 a turn.
constexpr double kTwoPiHigh = 6.28318530717958623200;
constexpr double kTwoPiLow = 2.44929359829470635446e-16;

// sin on [-pi/2, pi/2] by its Taylor series to x^19; the first omitted term is below 1e-11.
double sin_near_zero(double x) {
  const double x2 = x * x;
  double sum = 0.0;
  // Horner form of x (1 - x^2/3! (1 - x^2/(4*5) (1 - ...)))
  for (int n = 19; n >= 3; n -= 2) sum = x2 / (static_cast<double>(n) * (n - 1)) * (1.0 - sum);
  return x * (1.0 - sum);
}

}  // namespace

double fixed_sin(double x) {
  // std::nearbyint rounds exactly, and the multiply and subtract are single IEEE operations.
  const double turns = std::nearbyint(x / kTwoPiHigh);
  double r = (x - turns * kTwoPiHigh) - turns * kTwoPiLow;  // now in about [-pi, pi]
  if (r > kPi / 2) r = kPi - r;
  if (r < -kPi / 2) r = -kPi - r;
  return sin_near_zero(r);
}

double fixed_cos(double x) {
  return fixed_sin(x + kPi / 2);
}
