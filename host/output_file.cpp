#include "host/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// A name of its own beside `path`: hidden, with the process and a counter in it, so that two
// writers never share a temporary file.
std::string temporary_name(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path p(path);
  std::string name = ".";
  name += p.filename().string();
  name += ".part-";
  name += std::to_string(getpid());
  name += '-';
  name += std::to_string(counter++);
  return (p.parent_path() / name).string();
}

}  // namespace

std::optional<AtomicFile> AtomicFile::create(const std::string& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::path(path).filename().empty()) {
    error = path + ": not a file name";
    return std::nullopt;
  }
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a folder";
    return std::nullopt;
  }
  const std::string temporary = temporary_name(path);
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return AtomicFile(path, temporary, descriptor);
}

AtomicFile::AtomicFile(std::string path, std::string temporary_path, int descriptor)
    : path_(std::move(path)), temporary_path_(std::move(temporary_path)), descriptor_(descriptor) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_path_(std::move(other.temporary_path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      stream_(std::exchange(other.stream_, nullptr)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    temporary_path_ = std::move(other.temporary_path_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

AtomicFile::~AtomicFile() {
  discard();
}

std::FILE* AtomicFile::stream() {
  if (stream_ == nullptr && descriptor_ >= 0) stream_ = fdopen(descriptor_, "wb");
  return stream_;
}

int AtomicFile::close_file() {
  int failure = 0;
  if (stream_ != nullptr) {
    if (std::ferror(stream_) != 0) failure = EIO;
    if (std::fclose(stream_) != 0 && failure == 0) failure = errno;
  } else if (descriptor_ >= 0 && ::close(descriptor_) != 0) {
    failure = errno;
  }
  stream_ = nullptr;
  descriptor_ = -1;
  return failure;
}

bool AtomicFile::commit(std::string& error) {
  if (descriptor_ < 0) {
    error = path_ + ": was not open";
    return false;
  }
  int failure = close_file();
  if (failure == 0 && std::rename(temporary_path_.c_str(), path_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    error = path_ + ": " + std::strerror(failure);
    ::unlink(temporary_path_.c_str());
    return false;
  }
  temporary_path_.clear();
  return true;
}

void AtomicFile::discard() {
  if (descriptor_ < 0) return;
  close_file();
  ::unlink(temporary_path_.c_str());
}

bool can_write(const std::string& path, std::string& error) {
  std::optional<AtomicFile> probe = AtomicFile::create(path, error);
  return probe.has_value();
}
