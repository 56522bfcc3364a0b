#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "files/give_way.h"

namespace {

// How often a taken temporary name is drawn again before giving up.
constexpr int name_attempts = 64;

std::string said(const std::string& path, int error_number) {
  return path + ": " + std::strerror(error_number);
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// N when `path` is /dev/fd/N or /proc/self/fd/N (or the same under the thread's or this
// process's own number), else -1.
int descriptor_in_proc(const std::string& path) {
  const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                  "/proc/" + std::to_string(getpid()) + "/fd/"};
  for (const std::string& prefix : prefixes) {
    if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
    const std::string digits = path.substr(prefix.size());
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
    return std::stoi(digits);
  }
  return -1;
}

// The program's own descriptor that `path` names, itself or through links (/dev/stdout is a
// link to /proc/self/fd/1), or -1. Opening such a path would make a second description of the
// file with an offset of its own, writing over what the shell's descriptor writes.
int descriptor_named(const std::string& path) {
  std::error_code failed;
  std::filesystem::path at = std::filesystem::absolute(path, failed);
  for (int link = 0; link < 40 && !failed; ++link) {
    at = at.lexically_normal();
    const int descriptor = descriptor_in_proc(at.string());
    if (descriptor >= 0) return descriptor;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, failed))) return -1;
    const std::filesystem::path target = std::filesystem::read_symlink(at, failed);
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return -1;
}

// A name longer than its folder takes: the short temporary name would be made, and the rename
// to the long one fail only at the end.
bool name_too_long(const std::string& path) {
  const long name_max = ::pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
  const size_t name = std::filesystem::path(path).filename().string().size();
  return path.size() >= PATH_MAX || (name_max > 0 && name > static_cast<size_t>(name_max));
}

// Where the bytes of an output to `path` go.
struct Place {
  bool straight = false;                 // a device, a FIFO, a descriptor: written into
  std::string where;                     // the file it becomes, or what is written into
  int descriptor = -1;                   // the program's own descriptor it names
  std::optional<struct stat> replacing;  // the regular file there now
};

std::optional<Place> place_of(const std::string& path, std::string& error) {
  Place place;
  if (std::filesystem::path(path).filename().empty()) {
    error = path + ": not a file name";
    return std::nullopt;
  }
  place.descriptor = descriptor_named(path);
  if (place.descriptor >= 0) {
    const int flags = ::fcntl(place.descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      error = path + (flags < 0 ? ": not an open descriptor" : ": open for reading only");
      return std::nullopt;
    }
    place.straight = true;
    place.where = path;
    return place;
  }
  struct stat s {};
  if (::stat(path.c_str(), &s) == 0) {
    if (S_ISDIR(s.st_mode)) {
      error = path + ": is a folder";
      return std::nullopt;
    }
    if (!S_ISREG(s.st_mode)) {
      place.straight = true;
      place.where = path;
      return place;
    }
    // A link is written through: the file made anew is its target.
    char* real = ::realpath(path.c_str(), nullptr);
    place.where = real != nullptr ? real : path;
    std::free(real);
    place.replacing = s;
  } else if (errno == ENOENT) {
    std::error_code failed;
    const std::filesystem::path target = std::filesystem::read_symlink(path, failed);
    if (!failed) {
      error = path + ": a link to " + target.string() + ", which is not there";
      return std::nullopt;
    }
    place.where = path;
  } else {
    error = said(path, errno);
    return std::nullopt;
  }
  if (name_too_long(place.where)) {
    error = said(path, ENAMETOOLONG);
    return std::nullopt;
  }
  return place;
}

// A new temporary file in `folder`, its name in `made`; -1 with errno on failure.
int make_temporary(const std::string& folder, mode_t mode, std::string& made) {
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    made = temporary_name_in(folder);
    const int descriptor = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

}  // namespace

// What stream() writes through: the descriptor, by writes that give way to a stop, and the
// first failure's errno, which the C library's stream does not keep.
struct AtomicFile::Sink {
  int descriptor = -1;
  int failure = 0;

  static ssize_t write(void* cookie, const char* data, size_t size) {
    auto* sink = static_cast<Sink*>(cookie);
    if (sink->failure != 0) return 0;
    if (!write_giving_way(sink->descriptor, std::string_view(data, size))) {
      sink->failure = errno;
      return 0;
    }
    return static_cast<ssize_t>(size);
  }
};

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
  const std::optional<Place> place = place_of(path, error);
  if (!place) return std::nullopt;
  if (place->straight) {
    const int descriptor = place->descriptor >= 0 ? own_descriptor_for(place->descriptor)
                                                  : open_giving_way(path.c_str());
    if (descriptor < 0) {
      error =
          errno == EINTR ? path + ": interrupted while waiting for a reader" : said(path, errno);
      return std::nullopt;
    }
    return AtomicFile(Kind::straight, path, {}, path, descriptor);
  }
  std::string temporary;
  const int descriptor =
      make_temporary(folder_of(place->where), place->replacing ? 0600 : 0666, temporary);
  if (descriptor < 0) {
    error = said(path, errno);
    return std::nullopt;
  }
  if (place->replacing) {
    // The file it replaces keeps its owner (where the program may give it) and its mode.
    if (::geteuid() == 0 &&
        ::fchown(descriptor, place->replacing->st_uid, place->replacing->st_gid) != 0) {
    }
    ::fchmod(descriptor, place->replacing->st_mode & 07777);
  }
  return AtomicFile(Kind::own_file, path, place->where, temporary, descriptor);
}

std::optional<AtomicFile> AtomicFile::scratch_beside(const std::string& path, std::string& error) {
  const std::optional<Place> place = place_of(path, error);
  if (!place) return std::nullopt;
  std::error_code ignored;
  const std::string folder = place->straight
                                 ? std::filesystem::temp_directory_path(ignored).string()
                                 : folder_of(place->where);
  std::string temporary;
  const int descriptor = make_temporary(folder, 0600, temporary);
  if (descriptor < 0) {
    error = said(path, errno);
    return std::nullopt;
  }
  return AtomicFile(Kind::scratch, path, {}, temporary, descriptor);
}

AtomicFile::AtomicFile(Kind kind, std::string path, std::string final_path,
                       std::string temporary_path, int descriptor)
    : kind_(kind),
      path_(std::move(path)),
      final_path_(std::move(final_path)),
      temporary_path_(std::move(temporary_path)),
      descriptor_(descriptor),
      sink_(std::make_unique<Sink>()) {
  sink_->descriptor = descriptor;
  if (kind_ != Kind::straight) leftover_ = Leftover(temporary_path_);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : kind_(other.kind_),
      path_(std::move(other.path_)),
      final_path_(std::move(other.final_path_)),
      temporary_path_(std::move(other.temporary_path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      sink_(std::move(other.sink_)),
      stream_(std::exchange(other.stream_, nullptr)),
      leftover_(std::move(other.leftover_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    kind_ = other.kind_;
    path_ = std::move(other.path_);
    final_path_ = std::move(other.final_path_);
    temporary_path_ = std::move(other.temporary_path_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    sink_ = std::move(other.sink_);
    stream_ = std::exchange(other.stream_, nullptr);
    leftover_ = std::move(other.leftover_);
  }
  return *this;
}

AtomicFile::~AtomicFile() {
  discard();
}

std::FILE* AtomicFile::stream() {
  if (stream_ == nullptr && descriptor_ >= 0) {
    stream_ = fopencookie(sink_.get(), "w",
                          cookie_io_functions_t{nullptr, Sink::write, nullptr, nullptr});
  }
  return stream_;
}

int AtomicFile::close_file() {
  int failure = 0;
  if (stream_ != nullptr) {
    const bool failed = std::ferror(stream_) != 0;
    if ((std::fclose(stream_) != 0 || failed) && failure == 0) failure = EIO;
    stream_ = nullptr;
  }
  if (sink_ && sink_->failure != 0) failure = sink_->failure;
  if (descriptor_ >= 0 && ::close(descriptor_) != 0 && failure == 0 && errno != EINTR) {
    failure = errno;
  }
  descriptor_ = -1;
  return failure;
}

bool AtomicFile::complete(std::string& error) {
  if (descriptor_ < 0) {
    error = path_ + ": was not open";
    return false;
  }
  const int failure = close_file();
  if (failure == 0) return true;
  error = said(path_, failure);
  discard();
  return false;
}

bool AtomicFile::commit(std::string& error) {
  if (kind_ == Kind::scratch) {
    error = path_ + ": a scratch file is not an output";
    return false;
  }
  OutputSet alone;
  return alone.add(std::move(*this), error) && alone.commit(error);
}

void AtomicFile::discard() {
  if (!sink_) return;
  close_file();
  if (kind_ != Kind::straight && !temporary_path_.empty()) {
    ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
  }
  leftover_.forget();
}

bool OutputSet::add(AtomicFile file, std::string& error) {
  if (!file.complete(error)) return false;
  files_.push_back(std::move(file));
  return true;
}

void OutputSet::add(OutputSet&& other) {
  for (AtomicFile& file : other.files_) files_.push_back(std::move(file));
  other.files_.clear();
}

bool OutputSet::commit(std::string& error) {
  const auto own = [](const AtomicFile& file) { return file.kind_ == AtomicFile::Kind::own_file; };
  // Nothing moves while one of them could not take its name.
  for (const AtomicFile& file : files_) {
    struct stat s {};
    if (own(file) && ::lstat(file.final_path_.c_str(), &s) == 0 && S_ISDIR(s.st_mode)) {
      error = file.path_ + ": is a folder";
      discard();
      return false;
    }
  }
  // A file that is replaced is kept under a temporary name (a second link to it, or itself
  // moved aside where the file system has no links) until every output is in place.
  struct Placed {
    const AtomicFile* file;
    std::string kept;
  };
  std::vector<Placed> placed;
  const auto take_back = [&](int failure, const AtomicFile& file) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      const std::string& target = it->file->final_path_;
      if (it->kept.empty()) {
        ::unlink(target.c_str());
      } else {
        ::rename(it->kept.c_str(), target.c_str());
      }
    }
    error = said(file.path_, failure);
    discard();
    return false;
  };
  for (AtomicFile& file : files_) {
    if (!own(file)) continue;
    Placed place{&file, {}};
    const char* target = file.final_path_.c_str();
    struct stat s {};
    if (::lstat(target, &s) == 0) {
      place.kept = temporary_name_in(folder_of(file.final_path_));
      if (::link(target, place.kept.c_str()) != 0 && ::rename(target, place.kept.c_str()) != 0) {
        return take_back(errno, file);
      }
    }
    if (::rename(file.temporary_path_.c_str(), target) != 0) {
      const int failure = errno;
      if (!place.kept.empty()) ::rename(place.kept.c_str(), target);
      return take_back(failure, file);
    }
    file.temporary_path_.clear();
    file.leftover_.forget();
    placed.push_back(std::move(place));
  }
  for (const Placed& place : placed) {
    if (!place.kept.empty()) ::unlink(place.kept.c_str());
  }
  files_.clear();
  return true;
}

bool can_write(const std::string& path, std::string& error) {
  const std::optional<Place> place = place_of(path, error);
  if (!place) return false;
  if (!place->straight) return AtomicFile::create(path, error).has_value();
  if (place->descriptor >= 0 || ::access(path.c_str(), W_OK) == 0) return true;
  error = said(path, errno);
  return false;
}

bool written_straight_into(const std::string& path) {
  std::string ignored;
  const std::optional<Place> place = place_of(path, ignored);
  return place && place->straight;
}

bool write_output_file(const std::string& path, std::string_view bytes, std::string& error) {
  std::optional<AtomicFile> file = AtomicFile::create(path, error);
  bool written = file.has_value();
  if (written && !write_giving_way(file->descriptor(), bytes)) {
    error = said(path, errno);
    written = false;
  }
  if (written && file->commit(error)) return true;
  // The tools say the path themselves.
  if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
  return false;
}

bool has_extension(const std::string& path, std::string_view extension) {
  std::string name = std::filesystem::path(path).filename().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.size() > extension.size() + 1 && name.ends_with(extension) &&
         name[name.size() - extension.size() - 1] == '.';
}
