// Output files that appear whole or not at all. An AtomicFile for a regular file (or a new one)
// is written under a temporary name in the same folder as its path (so that the rename stays
// within one file system) and takes its path only when committed; dropped without a commit (a
// failure, an interrupted run, an early return), it removes the temporary file. A path that is
// something else, a device or a FIFO (`--wav /dev/stdout | sox ...`), is written straight into:
// renaming over it would replace the device node with a plain file. Every writer of the
// program's outputs uses it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

class AtomicFile {
 public:
  // Creates the temporary file beside `path` (or opens `path` itself when it is no regular
  // file); on failure nothing, with one line in `error`.
  static std::optional<AtomicFile> create(const std::string& path, std::string& error);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  const std::string& path() const { return path_; }
  // Where the bytes go until the commit: the temporary file, or the path itself when it is
  // written straight into.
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
  bool direct() const { return temporary_path_ == path_; }

  std::string path_;
  std::string temporary_path_;
  int descriptor_ = -1;
  std::FILE* stream_ = nullptr;
};

// A fresh temporary name in `folder`, as short as can be (a long target name leaves it legal)
// and unique for each writer; the file or folder is made with O_EXCL or mkdir by the caller,
// which asks again on EEXIST.
std::string temporary_name_in(const std::string& folder);

// Whether `path` can be written: tries a temporary file beside it and removes it again, or, for
// a path that is no regular file, asks for write access without opening it (a FIFO would wait
// for its reader).
bool can_write(const std::string& path, std::string& error);
