// The speaker's sound of a run as a WAV file (--wav FILE): 48 kHz, 16-bit, mono, from the moment
// it is attached (at power-on, before the program runs, or where --start-at begins) to the end
// of the program, in step with
// virtual time (sample n is the sound at n / 48000 s). It listens to the speaker beside whatever
// front-end watches, renders as the edges come, and streams to the file, which appears only when
// complete.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/wav_writer.h"
#include "platform/machine.h"
#include "platform/speaker_cone.h"
#include "platform/speaker_synth.h"

class SoundFile : public MachineObserver {
 public:
  // Creates the temporary file; nothing, with one line in `error`, on failure.
  // The synthesiser goes on from `from`: the file begins at the sample it stands at. With a
  // `cone` (--speaker cone) the samples go through it, from the state it stands in.
  static std::unique_ptr<SoundFile> open(Machine& machine, const std::string& path,
                                         std::string& error,
                                         const SpeakerSynth& from = SpeakerSynth(),
                                         const std::optional<SpeakerCone>& cone = std::nullopt);
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Renders up to the machine's present, completes the file and adds it to `outputs`.
  bool finish(OutputSet& outputs, std::string& error);

  void on_speaker(uint64_t pit_clock, bool on) override;

 private:
  SoundFile(Machine& machine, WavWriter writer, const SpeakerSynth& from,
            const std::optional<SpeakerCone>& cone);
  // Renders up to `pit_clock`, through the cone if there is one.
  void render_until(uint64_t pit_clock);

  Machine& machine_;
  WavWriter writer_;
  SpeakerSynth synth_;
  std::optional<SpeakerCone> cone_;
  std::vector<int16_t> samples_;
  bool attached_ = true;
};
