#include "host/sound_file.h"

#include <memory>

namespace {
constexpr size_t write_chunk_samples = 1 << 15;
}  // namespace

std::unique_ptr<SoundFile> SoundFile::open(Machine& machine, const std::string& path,
                                           std::string& error, const SpeakerSynth& from,
                                           const std::optional<SpeakerCone>& cone) {
  std::optional<WavWriter> writer = WavWriter::open(path, error);
  if (!writer) return nullptr;
  return std::unique_ptr<SoundFile>(new SoundFile(machine, std::move(*writer), from, cone));
}

SoundFile::SoundFile(Machine& machine, WavWriter writer, const SpeakerSynth& from,
                     const std::optional<SpeakerCone>& cone)
    : machine_(machine), writer_(std::move(writer)), synth_(from), cone_(cone) {
  machine.attach(*this, {.speaker = true});
}

void SoundFile::render_until(uint64_t pit_clock) {
  const size_t before = samples_.size();
  synth_.render_until(pit_clock, samples_);
  if (cone_) cone_->filter(samples_.data() + before, samples_.size() - before);
}

SoundFile::~SoundFile() {
  if (attached_) machine_.detach(*this);
}

void SoundFile::on_speaker(uint64_t pit_clock, bool on) {
  render_until(pit_clock);
  synth_.set_level(pit_clock, on ? 1 : 0);
  if (samples_.size() >= write_chunk_samples) {
    writer_.write(samples_.data(), samples_.size());
    samples_.clear();
  }
}

bool SoundFile::finish(OutputSet& outputs, std::string& error) {
  render_until(machine_.pit_clock());
  machine_.detach(*this);
  attached_ = false;
  writer_.write(samples_.data(), samples_.size());
  samples_.clear();
  return writer_.finish(outputs, error);
}
