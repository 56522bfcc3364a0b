#include "host/audio_out.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "host/quiet_stderr.h"

std::unique_ptr<AudioDevice> AudioDevice::open(std::string& error) {
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = audio_rate_hz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;       // the device's own buffer: 10.7 ms
  wanted.callback = nullptr;  // fed with SDL_QueueAudio
  SDL_AudioSpec got{};
  // No changes allowed: SDL converts if the hardware wants another format.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::unique_ptr<AudioDevice>(new AudioDevice(device));
}

AudioDevice::AudioDevice(uint32_t device) : device_(device) {}

AudioDevice::~AudioDevice() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int AudioDevice::queued_samples() const {
  return static_cast<int>(SDL_GetQueuedAudioSize(device_) / sizeof(int16_t));
}

std::unique_ptr<AudioDevice> AudioDevice::open_for_show(bool mute) {
  if (mute) return nullptr;
  std::string error;
  std::unique_ptr<AudioDevice> device = open(error);
  if (!device) {
    std::fprintf(stderr, "vgaintro: no audio device (%s): playing without sound\n", error.c_str());
  }
  return device;
}

void AudioDevice::play(std::span<const int16_t> samples) {
  // The device pulls a buffer at a time, so the queue swings by that much between two looks;
  // only a difference beyond that swing is corrected.
  constexpr int tolerance_samples = audio_rate_hz * 25 / 1000;
  const int queued = queued_samples();
  size_t skip = 0;
  if (!started_ || queued < target_queue_samples - tolerance_samples) {
    // The start, or an underrun after a stall: silence up to the target.
    const std::vector<int16_t> silence(static_cast<size_t>(target_queue_samples - queued), 0);
    queue(silence.data(), silence.size(), false);
    padded_ += silence.size();
  } else if (queued > target_queue_samples + tolerance_samples) {
    skip = std::min(samples.size(), static_cast<size_t>(queued - target_queue_samples));
    dropped_ += skip;
  }
  if (skip < samples.size()) queue(samples.data() + skip, samples.size() - skip, true);
  if (!started_) {
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
  }
}

void AudioDevice::queue(const int16_t* samples, size_t count, bool sound) {
  std::vector<int16_t> faded;
  if (sound && fade_in_done_ < fade_samples) {
    faded.assign(samples, samples + count);
    fade_in_ramp(faded, fade_in_done_);
    samples = faded.data();
  }
  SDL_QueueAudio(device_, samples, static_cast<uint32_t>(count * sizeof(int16_t)));
  recent_.insert(recent_.end(), samples, samples + count);
  // Enough to hold what the queue can hold (it is kept near its target).
  const size_t keep = static_cast<size_t>(target_queue_samples) * 4;
  if (recent_.size() > 2 * keep)
    recent_.erase(recent_.begin(), recent_.end() - static_cast<ptrdiff_t>(keep));
}

void AudioDevice::fade_out() {
  if (!started_) return;
  SDL_LockAudioDevice(device_);
  const size_t queued = std::min(static_cast<size_t>(queued_samples()), recent_.size());
  SDL_ClearQueuedAudio(device_);
  SDL_UnlockAudioDevice(device_);
  kept_.assign(recent_.end() - static_cast<ptrdiff_t>(queued), recent_.end());
  // The device may just have taken nearly all that was queued (a driver that pulls large
  // buffers): the ramp goes on from the last sample it will play.
  const std::vector<int16_t> fading = fade_out_ramp(kept_, !recent_.empty() ? recent_.back() : 0);
  SDL_QueueAudio(device_, fading.data(), static_cast<uint32_t>(fading.size() * sizeof(int16_t)));
  recent_.clear();
}

void AudioDevice::fade_in(bool go_on, uint64_t next_sample) {
  (void)next_sample;  // the device plays what comes next, whatever its number
  fade_in_done_ = 0;
  if (go_on && !kept_.empty()) {
    // The fade out's samples are played again: the sound goes on from where it stopped.
    queue(kept_.data(), kept_.size(), true);
  } else {
    // Silence up to the target first, as at the start.
    started_ = false;
  }
  kept_.clear();
}

void AudioDevice::drain() {
  for (int waited_ms = 0; waited_ms < 1000 && started_ && queued_samples() > 0; waited_ms += 5) {
    SDL_Delay(5);
  }
}

MachineTime AudioDevice::delay() const {
  const MachineTime per_sample = units_per_second / audio_rate_hz;
  return (target_queue_samples + 256) * per_sample + units_per_frame;
}
