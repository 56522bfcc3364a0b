// Writes the speaker's samples as a 48 kHz 16-bit mono WAV file, through libsndfile, into an
// AtomicFile: the target is either absent or complete, never half written. A writer destroyed
// without finish() removes its temporary file. A target that cannot seek (a pipe: `--wav
// /dev/stdout | sox ...`) gets the header of a stream whose length is not known, as ffmpeg and
// sox write it, and the samples after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/output_file.h"

// libsndfile's handle (SNDFILE), kept out of this header.
struct sf_private_tag;

class WavWriter {
 public:
  // Creates the temporary file beside path. On failure returns nothing and says why in error.
  static std::optional<WavWriter> open(const std::string& path, std::string& error);

  WavWriter(WavWriter&& other) noexcept;
  WavWriter& operator=(WavWriter&& other) noexcept;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Appends samples. A write error is kept and reported by finish().
  void write(const int16_t* samples, size_t count);

  // Completes the file and adds it to `outputs`, which give it its name. On failure the
  // temporary file is removed and error says why. Nothing may be written afterwards.
  bool finish(OutputSet& outputs, std::string& error);

 private:
  WavWriter(sf_private_tag* sound, AtomicFile file);
  explicit WavWriter(AtomicFile file);
  void close_sound();

  // Samples straight to a stream that cannot seek.
  void stream_samples(const int16_t* samples, size_t count);

  sf_private_tag* sound_ = nullptr;
  bool streaming_ = false;
  AtomicFile file_;
  std::string write_error_;
};
