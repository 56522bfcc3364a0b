// The PC's speaker as it sounded (--speaker cone): the band-limited speaker signal
// (speaker_synth.h) through a model of a small cone speaker, 2 to 3 inches, fixed in a PC's case
// behind the front panel. A fixed filter at 48 kHz of seven sections: the cone's low cut-off with
// its resonance, the open back's further loss below it, the case's colouring (a hump and a
// notch), the cone's break-up peak, and the high roll-off. Its response is the table
// cone_response(); the README says which published speakers it is drawn from.
//
// Integer arithmetic throughout (coefficients in Q28, the signal with 12 bits below the sample),
// and coefficients worked out with basic operations only: the same samples on every machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// How the speaker sounds: its exact signal, or through the cone.
enum class SpeakerSound { flat, cone };

// One point of the model's response: the level at `frequency_hz`, in dB against the level at
// 1 kHz.
struct ConeResponse {
  double frequency_hz;
  double level_db;
};
std::span<const ConeResponse> cone_response();

class SpeakerCone {
 public:
  static constexpr int sections = 7;

  // The filter at rest.
  SpeakerCone();

  // Filters a block of 48 kHz samples in place; the next block goes on where this one ended.
  // A sample beyond 16 bits is held at the largest one.
  void filter(int16_t* samples, size_t count);

  // The filter's own response at `frequency_hz` (from the coefficients it uses), in dB against
  // 1 kHz: for the tests and the plot.
  static double response_db(double frequency_hz);

 private:
  struct State {
    int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  std::array<State, sections> state_{};
};
