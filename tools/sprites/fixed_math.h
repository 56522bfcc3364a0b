// Trigonometry from the four IEEE basic operations only, so that the sprite frames come out
// byte-identical on every machine and C library: libm's sin and cos may differ in the last bit
// between systems, and a last bit is enough to tip a cell from one shade to the next. The
// results are within 1e-9 of the true values, far below what a text cell can show.
#pragma once

inline constexpr double kPi = 3.14159265358979323846;

// sin(x) and cos(x) for |x| up to about 1e4 radians.
double fixed_sin(double x);
double fixed_cos(double x);
