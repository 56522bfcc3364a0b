// The speaker's sound of a run as a WAV file (--wav FILE): 48 kHz, 16-bit, mono, from the
// machine's power-on to the end of the program, in step with virtual time (sample n is the
// sound at n / 48000 s). It listens to the speaker alongside whatever front-end is attached,
// renders as the edges come, and streams to the file, which appears only when complete.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/wav_writer.h"
#include "platform/machine.h"
#include "platform/speaker_synth.h"

class SoundFile {
 public:
  SoundFile() = default;
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Creates the temporary file; on failure gives one line in `error`.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return writer_.has_value(); }
  // Listens to `machine`'s speaker from power-on (attach before the program runs).
  void attach(Machine& machine);
  // Renders up to the machine's present, completes the file and names it.
  bool finish(std::string& error);

 private:
  void render_until(uint64_t pit_clock);

  std::optional<WavWriter> writer_;
  SpeakerSynth synth_;
  std::vector<int16_t> samples_;
  Machine* machine_ = nullptr;
  uint32_t listener_ = 0;
};
