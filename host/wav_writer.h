// Writes the speaker's samples as a 48 kHz 16-bit mono WAV file, through libsndfile.
//
// The samples go to a temporary file in the target's folder, which takes the target's name only
// when finish() succeeds; so the target is either absent or complete, never half written. A
// writer destroyed without finish() removes its temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/speaker_synth.h"

// libsndfile's handle (SNDFILE), kept out of this header.
struct sf_private_tag;

class WavWriter {
 public:
  static constexpr int sample_rate_hz = static_cast<int>(SpeakerSynth::sample_rate_hz);

  // Creates the temporary file beside path. On failure returns nothing and says why in error.
  static std::optional<WavWriter> open(const std::filesystem::path& path, std::string& error);

  WavWriter(WavWriter&& other) noexcept;
  WavWriter& operator=(WavWriter&& other) noexcept;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Appends samples. A write error is kept and reported by finish().
  void write(const int16_t* samples, size_t count);

  // Completes the file and gives it its name. On failure the temporary file is removed, nothing
  // is left under the target's name, and error says why. Nothing may be written afterwards.
  bool finish(std::string& error);

 private:
  WavWriter(sf_private_tag* file, std::filesystem::path temporary_path,
            std::filesystem::path final_path);
  void discard();

  sf_private_tag* file_ = nullptr;
  std::filesystem::path temporary_path_;
  std::filesystem::path final_path_;
  std::string write_error_;
};
