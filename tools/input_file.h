// Reading a source whole, for the build tools. The sources live in the repository and are edited
// by hand, so anything may be given: a folder, a device, a file far larger than any source. Each
// of those is refused with a clear reason instead of an exception, a hang or gigabytes read.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// The largest source any tool takes: the largest real one is tens of kilobytes.
inline constexpr size_t max_source_bytes = size_t{4} << 20;

// The whole of the regular file `path` into `text`; false otherwise, with the reason in `error`
// said of the file ("is a folder, not a file"), to follow its name.
inline bool read_source_file(const std::string& path, std::string& text, std::string& error,
                             size_t max_bytes = max_source_bytes) {
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(path, failure);
  if (failure) {
    error = "cannot be read: " + failure.message();
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error =
        std::filesystem::is_directory(status) ? "is a folder, not a file" : "is not a regular file";
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(path, failure);
  if (failure) {
    error = "cannot be read: " + failure.message();
    return false;
  }
  if (size > max_bytes) {
    error = "is " + std::to_string(size) + " bytes; a source is at most " +
            std::to_string(max_bytes) + " bytes";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  text.assign(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // A file that grew meanwhile is read to the size it had; one that shrank is an error.
  if (in.gcount() != static_cast<std::streamsize>(size)) {
    error = "changed while it was read";
    return false;
  }
  return true;
}
