#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

namespace {

// How often a taken temporary name is drawn again before giving up.
constexpr int name_attempts = 64;

// An existing path that is not a regular file or a folder: a device, a FIFO, a socket.
bool is_special(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode);
}

}  // namespace

std::string temporary_name_in(const std::string& folder) {
  // A random start for this process and a counter: no two writers, here or in another process
  // (even one with the same pid in another namespace), draw the same name but by a 2^-48 chance,
  // and O_EXCL catches that one.
  static const uint64_t base = std::random_device{}() ^ static_cast<uint64_t>(getpid()) << 32;
  static std::atomic<uint64_t> counter{0};
  const uint64_t number = (base + counter++ * 0x9E3779B97F4A7C15ULL) & 0xFFFFFFFFFFFFULL;
  char name[32];
  std::snprintf(name, sizeof name, ".vgaintro-%012llx", static_cast<unsigned long long>(number));
  return (std::filesystem::path(folder) / name).string();
}

std::optional<AtomicFile> AtomicFile::create(const std::string& path, std::string& error) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.filename().empty()) {
    error = path + ": not a file name";
    return std::nullopt;
  }
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a folder";
    return std::nullopt;
  }
  if (is_special(path)) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
      error = path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    return AtomicFile(path, path, descriptor);
  }
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    const std::string temporary = temporary_name_in(p.parent_path().string());
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor >= 0) return AtomicFile(path, temporary, descriptor);
    if (errno != EEXIST) break;
  }
  error = path + ": " + std::strerror(errno);
  return std::nullopt;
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
  if (direct()) {
    if (failure == 0) return true;
    error = path_ + ": " + std::strerror(failure);
    return false;
  }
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
  if (!direct()) ::unlink(temporary_path_.c_str());
}

bool can_write(const std::string& path, std::string& error) {
  if (is_special(path)) {
    if (::access(path.c_str(), W_OK) == 0) return true;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::optional<AtomicFile> probe = AtomicFile::create(path, error);
  return probe.has_value();
}
