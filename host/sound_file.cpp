#include "host/sound_file.h"

namespace {
constexpr size_t write_chunk_samples = 1 << 15;
}  // namespace

SoundFile::~SoundFile() {
  if (machine_ != nullptr) machine_->remove_speaker_listener(listener_);
}

bool SoundFile::open(const std::string& path, std::string& error) {
  writer_ = WavWriter::open(path, error);
  return writer_.has_value();
}

void SoundFile::attach(Machine& machine) {
  machine_ = &machine;
  listener_ = machine.add_speaker_listener([this](uint64_t pit_clock, bool on) {
    render_until(pit_clock);
    synth_.set_level(pit_clock, on ? 1 : 0);
  });
}

void SoundFile::render_until(uint64_t pit_clock) {
  synth_.render_until(pit_clock, samples_);
  if (samples_.size() >= write_chunk_samples) {
    writer_->write(samples_.data(), samples_.size());
    samples_.clear();
  }
}

bool SoundFile::finish(std::string& error) {
  if (machine_ != nullptr) {
    synth_.render_until(machine_->pit_clock(), samples_);
    machine_->remove_speaker_listener(listener_);
    machine_ = nullptr;
  }
  writer_->write(samples_.data(), samples_.size());
  samples_.clear();
  const bool done = writer_->finish(error);
  writer_.reset();
  return done;
}
