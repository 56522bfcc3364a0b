// The machine's speaker as sound for a person: AudioDevice plays 48 kHz mono samples through
// SDL's audio (without video when the terminal player uses it), keeping a small, steady queue
// ahead of the device; LiveSound feeds it from the machine's speaker (speaker_feed.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/speaker_feed.h"

inline constexpr int audio_rate_hz = SpeakerSynth::sample_rate_hz;

class AudioDevice {
 public:
  // The queue the device is kept ahead by: enough for a frame's burst of samples and the
  // device's own buffer, small enough that the sound follows the picture closely.
  static constexpr int target_queue_samples = audio_rate_hz * 60 / 1000;  // 60 ms
  // A pause's fade out and a resume's fade in: 5 ms.
  static constexpr int fade_samples = audio_rate_hz * 5 / 1000;

  // Opens the default output device at 48 kHz mono S16 (SDL's audio subsystem only). On
  // failure returns nothing and says why in `error`.
  static std::unique_ptr<AudioDevice> open(std::string& error);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Queues the samples of the latest stretch of virtual time, after checking the queue against
  // the target: silence tops it up after a stall, samples are dropped when it has grown (the
  // device's clock a little fast or slow against the system's).
  void play(const std::vector<int16_t>& samples);
  // Waits (at most a second) for the queued sound to play out.
  void drain();
  // Pause: what is queued is taken back and kept, and only its first few ms are played, fading
  // out, so the sound stops without a click.
  void fade_out();
  // Play again: the sound kept at fade_out() plays on (`go_on`), fading in; or, when the show
  // moved meanwhile, it is dropped and the next samples played fade in from silence.
  void fade_in(bool go_on);
  // Samples waiting in SDL's queue.
  int queued_samples() const;
  // Silence added and samples dropped so far, to keep the queue at its target.
  uint64_t padded_samples() const { return padded_; }
  uint64_t dropped_samples() const { return dropped_; }

 private:
  explicit AudioDevice(uint32_t device);
  // `sound`: samples of the show (a fade in applies to them), not silence topping the queue up.
  void queue(const int16_t* samples, size_t count, bool sound);
  uint32_t device_;
  bool started_ = false;
  std::vector<int16_t> recent_;      // the latest samples queued, at most a queue's worth and more
  std::vector<int16_t> kept_;        // taken back at fade_out()
  int fade_in_done_ = fade_samples;  // of the next samples, how many are faded in already
  uint64_t padded_ = 0;
  uint64_t dropped_ = 0;
};

// The sound of a live show: the device (unless muted or missing: then one line on standard
// error and silence) fed from the machine's speaker at each frame.
class LiveSound {
 public:
  explicit LiveSound(bool mute);
  // Listens to `machine`'s speaker, the synthesiser going on from `from`.
  void attach(Machine& machine, const SpeakerSynth& from);
  // Stops listening to the machine (before it is replaced by another).
  void detach() { feed_.reset(); }
  // At a frame's real moment: the samples up to `pit_clock` go to the device.
  void play_until(uint64_t pit_clock);
  // How long after the machine makes a moment it is heard: the picture waits as long.
  MachineTime delay_units() const;
  // Lets the queued sound play out, and stops listening to the machine.
  void drain();
  // The show pauses: the sound fades out.
  void pause();
  // The show plays again from the machine's present, `pit_clock`: the sound goes on fading in.
  // When the show was moved meanwhile (stepped, or another machine attached), the stretch up to
  // the present is not heard.
  void resume(uint64_t pit_clock, bool moved);
  bool playing() const { return device_ != nullptr; }

 private:
  std::unique_ptr<AudioDevice> device_;
  std::unique_ptr<SpeakerFeed> feed_;
  std::vector<int16_t> samples_;
};
