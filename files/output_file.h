// Output files, by one rule for every program of the project (vgaintro and the build's tools):
//
// - A regular file, or a new one, is written under a temporary name in the folder of the file it
//   becomes, and takes that name only when complete, so that it appears whole or not at all. A
//   link to a file is written through: its target is the file made anew (in the target's own
//   folder), and the link stays as it was. A file that is replaced keeps its mode and owner.
// - A device, a FIFO or a socket, and the program's own descriptors (/dev/stdout, /dev/fd/N),
//   are written straight into as the bytes come: renaming over them would put a plain file in
//   place of the device, the FIFO or the link. A FIFO is waited for until it has a reader, or a
//   stop is asked for; writes into it give way to a stop too (files/give_way.h).
// - A link to nothing, a folder, or a name too long for its folder is refused at once, before
//   anything is written; a write that fails is a failure, said with its reason.
// - Nothing is ever removed but what the program made itself: a temporary file, a link made to
//   keep a replaced file until the new one is in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/leftovers.h"

class AtomicFile {
 public:
  // Creates the temporary file beside the file `path` names (or opens what is written straight
  // into); on failure nothing, with "path: reason" in `error`.
  static std::optional<AtomicFile> create(const std::string& path, std::string& error);
  // A temporary file for the program's own use where create(path) would make its temporary (in
  // the system's temporary folder when `path` is written straight into): removed when dropped,
  // never put in place.
  static std::optional<AtomicFile> scratch_beside(const std::string& path, std::string& error);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  const std::string& path() const { return path_; }
  // Where the bytes go until the commit: the temporary file, or the path itself when it is
  // written straight into.
  const std::string& temporary_path() const { return temporary_path_; }
  bool written_straight_into() const { return kind_ == Kind::straight; }
  // The open file, as a descriptor or as a buffered stream over it (made on first use) whose
  // writes give way to a stop.
  int descriptor() const { return descriptor_; }
  std::FILE* stream();

  // Flushes and closes the file: every byte is then written, into the temporary file or
  // straight into the device. False, with `error`, when a write failed; the temporary file is
  // gone then.
  bool complete(std::string& error);
  // complete(), then the file takes its name. False, with `error`, when either failed; nothing
  // is left then, and a file that was there before is as it was.
  bool commit(std::string& error);
  // Closes and removes the temporary file.
  void discard();

 private:
  friend class OutputSet;
  enum class Kind : uint8_t {
    own_file,  // a temporary file that takes the target's name
    straight,  // a device, a FIFO, a descriptor, written straight into
    scratch,   // a temporary file never put in place
  };
  struct Sink;
  AtomicFile(Kind kind, std::string path, std::string final_path, std::string temporary_path,
             int descriptor);
  // Closes the file; the errno of the first failure, or 0.
  int close_file();

  Kind kind_ = Kind::own_file;
  std::string path_;            // as it was given, for messages
  std::string final_path_;      // the file it becomes; empty when written straight into
  std::string temporary_path_;  // where it is written until then
  int descriptor_ = -1;
  std::unique_ptr<Sink> sink_;  // what stream() writes through
  std::FILE* stream_ = nullptr;
  Leftover leftover_;
};

// Outputs that take their names together, or none of them does: a run's --record, --shot,
// --wav and --trace, the icons of the build. Each file is complete when added; commit() puts
// every one in place, and when one cannot be, takes back those already placed (the files they
// replaced come back as they were) and removes the rest. Dropped without a commit, it removes
// them all. What was written straight into a device or a FIFO went as it came: there is no
// taking it back.
class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(OutputSet&&) = default;
  OutputSet& operator=(OutputSet&&) = default;
  ~OutputSet() = default;

  // Completes `file` and keeps it for the commit; false, with `error`, when a write failed.
  bool add(AtomicFile file, std::string& error);
  // Takes every file of `other`.
  void add(OutputSet&& other);
  bool commit(std::string& error);
  void discard() { files_.clear(); }
  bool empty() const { return files_.empty(); }

 private:
  std::vector<AtomicFile> files_;
};

// A fresh temporary name in `folder`, as short as can be (a long target name leaves it legal)
// and unique for each writer; the file or folder is made with O_EXCL or mkdir by the caller,
// which asks again on EEXIST.
std::string temporary_name_in(const std::string& folder);

// Whether `path` can be written, as create() would: without writing anything (a temporary file
// is made and removed again), and without opening what is written straight into (a FIFO would
// wait for its reader).
bool can_write(const std::string& path, std::string& error);

// Whether an output to `path` is written straight into (a device, a FIFO, a descriptor).
bool written_straight_into(const std::string& path);

// Writes `bytes` to `path` whole, by the rule above; false with the reason (without the path)
// in `error`. The build's tools write their outputs so.
bool write_output_file(const std::string& path, std::string_view bytes, std::string& error);

// Whether the file name of `path` ends in ".extension" (any case) with something before it: an
// output is never only a hidden extension.
bool has_extension(const std::string& path, std::string_view extension);
