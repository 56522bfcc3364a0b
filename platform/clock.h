// The machine's one virtual clock. Time is an integer count of ticks of a unit that both the
// VGA's dot clock and the PIT's input clock divide exactly, so that neither drifts against the
// other over a whole show or for days: one dot is 596591 units and one PIT clock 14161000
// units (28322000 Hz and 1193182 Hz share a factor of 2 only). Nothing here reads a wall clock.
#pragma once

#include <cstdint>

using MachineTime = uint64_t;  // units since power-on; 2^64 units last about 12 days

inline constexpr uint64_t dot_clock_hz = 28322000;
inline constexpr uint64_t pit_clock_hz = 1193182;
inline constexpr uint64_t units_per_second = dot_clock_hz * (pit_clock_hz / 2);
inline constexpr MachineTime units_per_dot = pit_clock_hz / 2;
inline constexpr MachineTime units_per_pit_clock = dot_clock_hz / 2;
static_assert(units_per_dot * dot_clock_hz == units_per_second);
static_assert(units_per_pit_clock * pit_clock_hz == units_per_second);

// 720x400 text timing: 900 dots a line (100 characters of 9 dots), 449 lines a frame.
inline constexpr uint32_t dots_per_line = 900;
inline constexpr uint32_t lines_per_frame = 449;
inline constexpr MachineTime units_per_line = dots_per_line * units_per_dot;
inline constexpr MachineTime units_per_frame = lines_per_frame * units_per_line;
// 28322000 / 404100 frames a second, about 70.086.
inline constexpr double frame_rate_hz =
    static_cast<double>(units_per_second) / static_cast<double>(units_per_frame);
inline constexpr uint32_t active_dots = 720;
inline constexpr uint32_t active_lines = 400;
inline constexpr uint32_t retrace_first_line = 412;  // vertical retrace: lines 412 and 413
inline constexpr uint32_t retrace_last_line = 413;

// What the machine's own work costs in virtual time. An ISA port access takes about a
// microsecond; a byte of memory (RAM or the adapter's) about 140 ns; taking an interrupt
// and returning from it about 2 us; a DOS or BIOS service's own overhead about 10 us, on top of
// the bus accesses it makes.
inline constexpr MachineTime port_access_units = 28 * units_per_dot;
inline constexpr MachineTime memory_access_units = 4 * units_per_dot;
inline constexpr MachineTime interrupt_units = 57 * units_per_dot;
inline constexpr MachineTime service_call_units = 283 * units_per_dot;

inline constexpr double seconds(MachineTime t) {
  return static_cast<double>(t) / static_cast<double>(units_per_second);
}
