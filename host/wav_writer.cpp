#include "host/wav_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

// A name of its own in the target's folder, so that the final rename stays within one file
// system and two writers never share a temporary file.
std::filesystem::path temporary_name(const std::filesystem::path& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  std::string name(1, '.');
  name += path.filename().string();
  for (const unsigned long part :
       {static_cast<unsigned long>(getpid()), static_cast<unsigned long>(counter++),
        static_cast<unsigned long>(attempt)}) {
    name += '.';
    name += std::to_string(part);
  }
  name += ".partial";
  return path.parent_path() / name;
}

}  // namespace

std::optional<WavWriter> WavWriter::open(const std::filesystem::path& path, std::string& error) {
  if (path.filename().empty()) {
    error = path.string() + ": not a file name";
    return std::nullopt;
  }
  int descriptor = -1;
  std::filesystem::path temporary;
  for (unsigned attempt = 0; descriptor < 0; ++attempt) {
    temporary = temporary_name(path, attempt);
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && (errno != EEXIST || attempt == 100)) {
      error = temporary.string() + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  SF_INFO format{};
  format.samplerate = sample_rate_hz;
  format.channels = 1;
  format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &format, SF_TRUE);
  if (file == nullptr) {
    error = temporary.string() + ": " + sf_strerror(nullptr);
    ::close(descriptor);
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::nullopt;
  }
  return WavWriter(file, temporary, path);
}

WavWriter::WavWriter(sf_private_tag* file, std::filesystem::path temporary_path,
                     std::filesystem::path final_path)
    : file_(file), temporary_path_(std::move(temporary_path)), final_path_(std::move(final_path)) {}

WavWriter::WavWriter(WavWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      temporary_path_(std::move(other.temporary_path_)),
      final_path_(std::move(other.final_path_)),
      write_error_(std::move(other.write_error_)) {}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::exchange(other.file_, nullptr);
    temporary_path_ = std::move(other.temporary_path_);
    final_path_ = std::move(other.final_path_);
    write_error_ = std::move(other.write_error_);
  }
  return *this;
}

WavWriter::~WavWriter() {
  discard();
}

void WavWriter::discard() {
  if (file_ == nullptr) {
    return;
  }
  sf_close(file_);
  file_ = nullptr;
  std::error_code ignored;
  std::filesystem::remove(temporary_path_, ignored);
}

void WavWriter::write(const int16_t* samples, size_t count) {
  if (file_ == nullptr || !write_error_.empty() || count == 0) {
    return;
  }
  const sf_count_t written = sf_write_short(file_, samples, static_cast<sf_count_t>(count));
  if (written != static_cast<sf_count_t>(count)) {
    write_error_ = temporary_path_.string() + ": " + sf_strerror(file_);
  }
}

bool WavWriter::finish(std::string& error) {
  if (file_ == nullptr) {
    error = final_path_.string() + ": already finished";
    return false;
  }
  if (!write_error_.empty()) {
    error = write_error_;
    discard();
    return false;
  }
  // Closing writes the final chunk sizes into the header.
  const int closed = sf_close(std::exchange(file_, nullptr));
  std::error_code failure;
  if (closed != 0) {
    error = temporary_path_.string() + ": " + sf_error_number(closed);
  } else {
    std::filesystem::rename(temporary_path_, final_path_, failure);
    if (!failure) {
      return true;
    }
    error = final_path_.string() + ": " + failure.message();
  }
  std::error_code ignored;
  std::filesystem::remove(temporary_path_, ignored);
  return false;
}
