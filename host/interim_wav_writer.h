// A plain RIFF writer for this branch until the libsndfile WavWriter of host/wav_writer.h is in
// the tree: host/recorder.h takes that one as soon as it exists, and this file can then go.
// Same operations: 48 kHz 16-bit mono, written under a temporary name beside the target and
// renamed by finish(); destroyed without finish(), it removes the temporary file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "host/output_file.h"

class InterimWavWriter {
 public:
  static constexpr int sample_rate_hz = 48000;

  static std::optional<InterimWavWriter> open(const std::filesystem::path& path,
                                              std::string& error) {
    const std::string temporary = temporary_path_for(path.string());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
      error = path.string() + ": cannot be written";
      return std::nullopt;
    }
    InterimWavWriter writer(file, temporary, path.string());
    writer.write_header(0);
    return writer;
  }

  InterimWavWriter(InterimWavWriter&& other) noexcept
      : file_(std::exchange(other.file_, nullptr)),
        temporary_(std::move(other.temporary_)),
        final_(std::move(other.final_)),
        samples_(other.samples_),
        failed_(other.failed_) {}
  InterimWavWriter& operator=(InterimWavWriter&& other) noexcept {
    discard();
    file_ = std::exchange(other.file_, nullptr);
    temporary_ = std::move(other.temporary_);
    final_ = std::move(other.final_);
    samples_ = other.samples_;
    failed_ = other.failed_;
    return *this;
  }
  InterimWavWriter(const InterimWavWriter&) = delete;
  InterimWavWriter& operator=(const InterimWavWriter&) = delete;
  ~InterimWavWriter() { discard(); }

  void write(const int16_t* samples, size_t count) {
    if (file_ == nullptr) return;
    // RIFF is little-endian, as is every machine this builds for.
    if (std::fwrite(samples, sizeof(int16_t), count, file_) != count) failed_ = true;
    samples_ += count;
  }

  bool finish(std::string& error) {
    if (file_ == nullptr) {
      error = final_ + ": nothing to finish";
      return false;
    }
    const bool header = std::fseek(file_, 0, SEEK_SET) == 0 &&
                        write_header(static_cast<uint32_t>(samples_ * sizeof(int16_t)));
    const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
    if (failed_ || !header || !closed || std::rename(temporary_.c_str(), final_.c_str()) != 0) {
      std::remove(temporary_.c_str());
      error = final_ + ": writing the WAV failed";
      return false;
    }
    return true;
  }

 private:
  InterimWavWriter(std::FILE* file, std::string temporary, std::string final_path)
      : file_(file), temporary_(std::move(temporary)), final_(std::move(final_path)) {}

  bool write_header(uint32_t data_bytes) {
    uint8_t h[44];
    const auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const auto put16 = [&](int at, uint16_t v) {
      h[at] = static_cast<uint8_t>(v);
      h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::copy_n("RIFF", 4, h);
    put32(4, 36 + data_bytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 1);  // mono
    put32(24, sample_rate_hz);
    put32(28, sample_rate_hz * 2);
    put16(32, 2);
    put16(34, 16);
    std::copy_n("data", 4, h + 36);
    put32(40, data_bytes);
    return std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  }

  void discard() {
    if (file_ == nullptr) return;
    std::fclose(std::exchange(file_, nullptr));
    std::remove(temporary_.c_str());
  }

  std::FILE* file_ = nullptr;
  std::string temporary_;
  std::string final_;
  uint64_t samples_ = 0;
  bool failed_ = false;
};
using WavWriter = InterimWavWriter;
