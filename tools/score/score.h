// The tune's score and the divisor stream it compiles to.
//
// The player sends one PIT divisor to channel 2 on every timer tick (59.92 a second). The
// stream is written in cells of four ticks: ticks 1-2 carry the upper voices (the melody, and on
// tick 2 possibly a higher voice), ticks 3-4 the lower ones (the bass, and on tick 4 possibly a
// middle voice). The score says which note each voice plays in each cell; the compiler turns
// that into divisors and checks the stream's shape. The format is described in
// assets/music/README.md, beside the score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/bank.h"

enum class ToneBand { silence, bass, middle, upper };

// A tone of the player's palette: a whole number of hertz, so divisor = 1193182 / hz, rounded
// down.
struct PaletteTone {
  std::string_view note;  // tracker spelling: letter, '-' or '#', octave ("A-4", "G#1")
  uint16_t hz;
  ToneBand band;
  uint16_t divisor;
};

// The 30 divisors the track may use: silence and 29 notes, lowest first within each band.
std::span<const PaletteTone> palette();
std::optional<PaletteTone> palette_tone_by_note(std::string_view note);
std::optional<PaletteTone> palette_tone_by_divisor(uint16_t divisor);

inline constexpr uint16_t silence_divisor = 18;  // 66 kHz, above hearing
inline constexpr size_t ticks_per_cell = 4;

// How long the track is and how much of it is played.
struct TrackShape {
  size_t loop_ticks;   // entries 0 to loop_ticks - 1 are played, over and over
  size_t total_ticks;  // entries stored; may end half-way through a cell
  // The played loop must sound every divisor of the palette.
  bool loop_uses_whole_palette;
};

// music_track as the asset bank holds it and the player plays it.
inline constexpr TrackShape music_track_shape{music_loop_entries, music_track_entries, true};

struct CompiledScore {
  std::vector<uint16_t> divisors;
  // "file:line: error: message", in the order of the file: the first ones
  // (tools/error_list.h), and how many more there are.
  std::vector<std::string> errors;
  size_t more_errors = 0;

  bool ok() const { return errors.empty(); }
};

CompiledScore compile_score(std::string_view text, std::string_view file_name,
                            const TrackShape& shape = music_track_shape);

// The rules of a finished track, whatever made it: its length, every entry a palette divisor
// (so none is 0), the cell layout, and the loop's use of the palette. Returns one message per
// broken rule (at most a few per rule).
std::vector<std::string> check_music_track(std::span<const uint16_t> divisors,
                                           const TrackShape& shape = music_track_shape);
