#include "host/wav_writer.h"

#include <sndfile.h>

#include <utility>

#include "platform/speaker_synth.h"

std::optional<WavWriter> WavWriter::open(const std::string& path, std::string& error) {
  std::optional<AtomicFile> file = AtomicFile::create(path, error);
  if (!file) return std::nullopt;
  SF_INFO format{};
  format.samplerate = SpeakerSynth::sample_rate_hz;
  format.channels = 1;
  format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open_fd(file->descriptor(), SFM_WRITE, &format, SF_FALSE);
  if (sound == nullptr) {
    error = path + ": " + sf_strerror(nullptr);
    return std::nullopt;
  }
  return WavWriter(sound, std::move(*file));
}

WavWriter::WavWriter(sf_private_tag* sound, AtomicFile file)
    : sound_(sound), file_(std::move(file)) {}

WavWriter::WavWriter(WavWriter&& other) noexcept
    : sound_(std::exchange(other.sound_, nullptr)),
      file_(std::move(other.file_)),
      write_error_(std::move(other.write_error_)) {}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
  if (this != &other) {
    close_sound();
    file_ = std::move(other.file_);
    sound_ = std::exchange(other.sound_, nullptr);
    write_error_ = std::move(other.write_error_);
  }
  return *this;
}

WavWriter::~WavWriter() {
  close_sound();
}

void WavWriter::close_sound() {
  if (sound_ != nullptr) sf_close(std::exchange(sound_, nullptr));
}

void WavWriter::write(const int16_t* samples, size_t count) {
  if (sound_ == nullptr || !write_error_.empty() || count == 0) return;
  const sf_count_t written = sf_write_short(sound_, samples, static_cast<sf_count_t>(count));
  if (written != static_cast<sf_count_t>(count)) {
    write_error_ = file_.path() + ": " + sf_strerror(sound_);
  }
}

bool WavWriter::finish(std::string& error) {
  if (sound_ == nullptr) {
    error = file_.path() + ": already finished";
    return false;
  }
  if (!write_error_.empty()) {
    error = write_error_;
    close_sound();
    file_.discard();
    return false;
  }
  // Closing writes the final chunk sizes into the header.
  const int closed = sf_close(std::exchange(sound_, nullptr));
  if (closed != 0) {
    error = file_.path() + ": " + sf_error_number(closed);
    file_.discard();
    return false;
  }
  return file_.commit(error);
}
