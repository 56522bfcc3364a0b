// What a recording says on a terminal: while it runs, one line on standard error updated in
// place (the frames done of all, the share, the speed as a multiple of real time, the time
// left); at the end, one line naming what was written and its size. Nothing at all when standard
// error is not a terminal, so that scripts keep their silence, and never on standard output,
// which is the farewell's: the line goes before the program's first text is passed on.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/machine.h"

class RecordingProgress : public MachineObserver {
 public:
  // Watches `machine` (attached before the farewell's StandardOutput) recording `name`, of
  // `frames_expected` retraces, on descriptor `fd`; silent unless `fd` is a terminal.
  RecordingProgress(Machine& machine, std::string name, uint64_t frames_expected, int fd = 2);
  ~RecordingProgress();
  RecordingProgress(const RecordingProgress&) = delete;
  RecordingProgress& operator=(const RecordingProgress&) = delete;

  // The line taken away (before an error is said, or the farewell).
  void clear();
  // The recording complete: `what` (the file, or the frames) was written, `bytes` of it.
  void written(const std::string& what, uint64_t bytes);

  void on_frame(const RetraceFrame& frame) override;
  void on_console_output(std::string_view text) override;

  // "86.5 MB": a size as people read it.
  static std::string size_text(uint64_t bytes);
  // The line for `frames` of `expected` after `seconds` of real time.
  static std::string line(const std::string& name, uint64_t frames, uint64_t expected,
                          double seconds);

 private:
  void show(const std::string& text);

  Machine& machine_;
  std::string name_;
  uint64_t expected_;
  int fd_;
  bool terminal_;
  bool quiet_ = false;  // once the program has written: the end is near, and its text shows
  bool started_ = false;
  uint64_t first_frame_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_shown_;
  size_t shown_length_ = 0;  // of the line on the screen, to be blanked
};
