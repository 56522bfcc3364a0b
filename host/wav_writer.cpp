#include "host/wav_writer.h"

#include <sndfile.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/speaker_synth.h"

namespace {

void put_le(uint8_t* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The header of a 16-bit mono PCM stream of unknown length: both sizes at their largest.
std::array<uint8_t, 44> stream_header() {
  constexpr uint32_t rate = SpeakerSynth::sample_rate_hz;
  std::array<uint8_t, 44> h{};
  std::memcpy(&h[0], "RIFF", 4);
  put_le(&h[4], 0xFFFFFFFFu, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put_le(&h[16], 16, 4);        // the format chunk's size
  put_le(&h[20], 1, 2);         // PCM
  put_le(&h[22], 1, 2);         // mono
  put_le(&h[24], rate, 4);      // samples a second
  put_le(&h[28], rate * 2, 4);  // bytes a second
  put_le(&h[32], 2, 2);         // bytes a sample
  put_le(&h[34], 16, 2);        // bits a sample
  std::memcpy(&h[36], "data", 4);
  put_le(&h[40], 0xFFFFFFFFu, 4);
  return h;
}

}  // namespace

std::optional<WavWriter> WavWriter::open(const std::string& path, std::string& error) {
  std::optional<AtomicFile> file = AtomicFile::create(path, error);
  if (!file) return std::nullopt;
  if (lseek(file->descriptor(), 0, SEEK_CUR) < 0 && errno == ESPIPE) {
    const std::array<uint8_t, 44> header = stream_header();
    if (file->stream() == nullptr ||
        std::fwrite(header.data(), 1, header.size(), file->stream()) != header.size()) {
      error = path + ": cannot be written";
      return std::nullopt;
    }
    return WavWriter(std::move(*file));
  }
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

WavWriter::WavWriter(AtomicFile file) : streaming_(true), file_(std::move(file)) {}

WavWriter::WavWriter(WavWriter&& other) noexcept
    : sound_(std::exchange(other.sound_, nullptr)),
      streaming_(std::exchange(other.streaming_, false)),
      file_(std::move(other.file_)),
      write_error_(std::move(other.write_error_)) {}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
  if (this != &other) {
    close_sound();
    file_ = std::move(other.file_);
    sound_ = std::exchange(other.sound_, nullptr);
    streaming_ = std::exchange(other.streaming_, false);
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

void WavWriter::stream_samples(const int16_t* samples, size_t count) {
  // WAV is little-endian, as this machine is.
  static_assert(std::endian::native == std::endian::little);
  if (std::fwrite(samples, sizeof(int16_t), count, file_.stream()) != count) {
    write_error_ = file_.path() + ": " + std::strerror(errno);
  }
}

void WavWriter::write(const int16_t* samples, size_t count) {
  if (streaming_) {
    if (write_error_.empty()) stream_samples(samples, count);
    return;
  }
  if (sound_ == nullptr || !write_error_.empty() || count == 0) return;
  const sf_count_t written = sf_write_short(sound_, samples, static_cast<sf_count_t>(count));
  if (written != static_cast<sf_count_t>(count)) {
    write_error_ = file_.path() + ": " + sf_strerror(sound_);
  }
}

bool WavWriter::finish(OutputSet& outputs, std::string& error) {
  if (streaming_) {
    streaming_ = false;
    if (write_error_.empty()) return outputs.add(std::move(file_), error);
    error = write_error_;
    file_.discard();
    return false;
  }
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
  return outputs.add(std::move(file_), error);
}
