// Output files that appear whole or not at all. An AtomicFile is written under a temporary name
// in the same folder as its path (so that the rename stays within one file system) and takes its
// path only when committed; dropped without a commit (a failure, an interrupted run, an early
// return), it removes the temporary file. Every writer of the program's outputs uses it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

class AtomicFile {
 public:
  // Creates the temporary file beside `path`; on failure nothing, with one line in `error`.
  static std::optional<AtomicFile> create(const std::string& path, std::string& error);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temporary_path_; }
  // The open file, as a descriptor or as a buffered stream over it (made on first use).
  int descriptor() const { return descriptor_; }
  std::FILE* stream();

  // Flushes and closes the file, then renames it into place. False, with `error`, when any write
  // or the rename failed; the temporary file is gone then.
  bool commit(std::string& error);
  // Closes and removes the temporary file.
  void discard();

 private:
  AtomicFile(std::string path, std::string temporary_path, int descriptor);
  // Closes the file; the errno of the first failure, or 0.
  int close_file();

  std::string path_;
  std::string temporary_path_;
  int descriptor_ = -1;
  std::FILE* stream_ = nullptr;
};

// Whether `path` can be created: tries a temporary file beside it and removes it again.
bool can_write(const std::string& path, std::string& error);
