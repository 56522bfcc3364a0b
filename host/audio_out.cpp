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
  wanted.samples = 512;  // the device's own buffer: 10.7 ms
  std::unique_ptr<AudioDevice> device(new AudioDevice);
  wanted.callback = &AudioDevice::pull;
  wanted.userdata = device.get();
  SDL_AudioSpec got{};
  // No changes allowed: SDL converts if the hardware wants another format.
  device->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device->device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return device;
}

AudioDevice::~AudioDevice() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::pull(void* self, uint8_t* stream, int bytes) {
  auto& device = *static_cast<AudioDevice*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const size_t count = static_cast<size_t>(bytes) / sizeof(int16_t);
  const size_t taken = std::min(count, device.queue_.size());
  std::copy_n(device.queue_.begin(), taken, out);
  device.queue_.erase(device.queue_.begin(), device.queue_.begin() + static_cast<ptrdiff_t>(taken));
  if (taken > 0) {
    device.held_ = out[taken - 1];
    device.held_fade_done_ = 0;
  }
  // Dry: the show has fallen behind. The last sample fades out rather than stop in one step.
  for (size_t i = taken; i < count; ++i) {
    int& done = device.held_fade_done_;
    out[i] = static_cast<int16_t>(device.held_ * (fade_samples - done) / fade_samples);
    if (done < fade_samples) ++done;
  }
  if (count > 0) device.last_played_ = out[count - 1];
}

int AudioDevice::queued_samples() const {
  SDL_LockAudioDevice(device_);
  const size_t queued = queue_.size();
  SDL_UnlockAudioDevice(device_);
  return static_cast<int>(queued);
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
  SDL_LockAudioDevice(device_);
  const int queued = static_cast<int>(queue_.size());
  size_t skip = 0;
  if (!started_ || queued < target_queue_samples - tolerance_samples) {
    if (started_) {
      // An underrun after a stall: the silence is a gap in the sound, which fades out into it
      // (from the last sample queued, or from the last played when the device ran dry) and
      // back in after it.
      const auto tail = queue_.end() - std::min(queued, fade_samples);
      const std::vector<int16_t> fading =
          fade_out_ramp(std::vector<int16_t>(tail, queue_.end()), last_played_);
      queue_.erase(tail, queue_.end());
      queue_.insert(queue_.end(), fading.begin(), fading.end());
      fade_in_done_ = 0;
    }
    const int missing = target_queue_samples - static_cast<int>(queue_.size());
    const std::vector<int16_t> silence(static_cast<size_t>(std::max(missing, 0)), 0);
    queue(silence.data(), silence.size(), false);
    padded_ += silence.size();
  } else if (queued > target_queue_samples + tolerance_samples) {
    skip = std::min(samples.size(), static_cast<size_t>(queued - target_queue_samples));
    dropped_ += skip;
  }
  if (skip < samples.size()) queue(samples.data() + skip, samples.size() - skip, true);
  SDL_UnlockAudioDevice(device_);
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
  queue_.insert(queue_.end(), samples, samples + count);
}

void AudioDevice::fade_out() {
  if (!started_) return;
  SDL_LockAudioDevice(device_);
  kept_.assign(queue_.begin(), queue_.end());
  queue_.clear();
  // The device may just have taken nearly all that was queued (a driver that pulls large
  // buffers): the ramp goes on from the last sample it played.
  const std::vector<int16_t> fading = fade_out_ramp(kept_, last_played_);
  queue_.insert(queue_.end(), fading.begin(), fading.end());
  SDL_UnlockAudioDevice(device_);
}

void AudioDevice::fade_in(bool go_on, uint64_t next_sample) {
  (void)next_sample;  // the device plays what comes next, whatever its number
  fade_in_done_ = 0;
  if (go_on && !kept_.empty()) {
    // The fade out's samples are played again: the sound goes on from where it stopped.
    SDL_LockAudioDevice(device_);
    queue(kept_.data(), kept_.size(), true);
    SDL_UnlockAudioDevice(device_);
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
