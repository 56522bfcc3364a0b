// The machine's speaker as sound for a person: AudioDevice plays the live show's 48 kHz mono
// samples through SDL's audio (without video when the terminal player uses it), keeping a
// small, steady queue ahead of the device. The device pulls from a queue of our own, so that
// the sound never stops or starts in one step, not even when the show falls behind: a queue
// that runs dry fades out from the last sample played, and the sound after a stall fades in.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "live/sound_out.h"

inline constexpr int audio_rate_hz = sound_rate_hz;

class AudioDevice : public SoundOut {
 public:
  // The queue the device is kept ahead by: enough for a frame's burst of samples and the
  // device's own buffer, small enough that the sound follows the picture closely.
  static constexpr int target_queue_samples = audio_rate_hz * 60 / 1000;  // 60 ms

  // Opens the default output device at 48 kHz mono S16 (SDL's audio subsystem only). On
  // failure returns nothing and says why in `error`.
  static std::unique_ptr<AudioDevice> open(std::string& error);
  // The device for a live front-end: none when muted; none, with one line on standard error,
  // when it cannot be opened (the show plays silent).
  static std::unique_ptr<AudioDevice> open_for_show(bool mute);
  ~AudioDevice() override;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Queues the samples of the latest stretch of virtual time, after checking the queue against
  // the target: silence tops it up after a stall (what was still queued fading out before it,
  // the new samples fading in after it), samples are dropped when it has grown (the device's
  // clock a little fast or slow against the system's).
  void play(std::span<const int16_t> samples) override;
  // Waits (at most a second) for the queued sound to play out.
  void drain() override;
  // What is queued is taken back and kept, and only its first few ms are played, fading out.
  void fade_out() override;
  // The sound kept at fade_out() plays on (`go_on`), fading in; or it is dropped and the next
  // samples fade in from silence after the queue's silence, as at the start.
  void fade_in(bool go_on, uint64_t next_sample) override;
  // The queue, half the device's own buffer, and the frame's stretch that is queued at once.
  MachineTime delay() const override;
  // Samples waiting for the device.
  int queued_samples() const;
  // Silence added and samples dropped so far, to keep the queue at its target.
  uint64_t padded_samples() const { return padded_; }
  uint64_t dropped_samples() const { return dropped_; }

 private:
  AudioDevice() = default;
  // SDL's audio thread asks for the next `bytes` of sound.
  static void pull(void* self, uint8_t* stream, int bytes);
  // With the device locked: `sound`: samples of the show (a fade in applies to them), not
  // silence topping the queue up.
  void queue(const int16_t* samples, size_t count, bool sound);
  uint32_t device_ = 0;
  bool started_ = false;
  std::vector<int16_t> kept_;  // taken back at fade_out()
  // Of the next samples, how many are faded in already (the show's first samples fade in too:
  // a start in the middle of the tune would click).
  int fade_in_done_ = 0;
  uint64_t padded_ = 0;
  uint64_t dropped_ = 0;
  // Shared with the audio thread, under the device's lock (SDL holds it around pull()).
  std::deque<int16_t> queue_;
  int16_t held_ = 0;                   // the last sample taken from the queue
  int held_fade_done_ = fade_samples;  // with the queue dry: how far `held_` has faded out
  int16_t last_played_ = 0;            // the last sample the device played
};
