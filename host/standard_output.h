// The program's text to standard output as it is written: the window, the recorder and the
// headless run pass the farewell on so (the terminal player keeps it until the terminal is back).
// It goes straight to the descriptor, and the first failure is kept, so that a run whose
// farewell was lost (a full disk, a closed pipe) says so and ends with a failure.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace standard_output_detail {
inline int first_failure = 0;
}  // namespace standard_output_detail

inline void write_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (standard_output_detail::first_failure == 0) {
        standard_output_detail::first_failure = n < 0 ? errno : EIO;
      }
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// After the run: false, with the reason, when text written to standard output was lost.
inline bool standard_output_written(std::string& error) {
  if (standard_output_detail::first_failure == 0) return true;
  error = std::string("standard output: ") + std::strerror(standard_output_detail::first_failure);
  return false;
}

// The program's text to standard output as it comes; or kept in `held` until its owner writes
// it (the terminal player's, which shows the screen until the show is over).
class StandardOutput : public MachineObserver {
 public:
  explicit StandardOutput(Machine& machine, std::string* held = nullptr)
      : machine_(machine), held_(held) {
    machine.attach(*this, {.console = true});
  }
  ~StandardOutput() { machine_.detach(*this); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  void on_console_output(std::string_view text) override {
    if (held_ != nullptr) {
      held_->append(text);
    } else {
      write_standard_output(text);
    }
  }

 private:
  Machine& machine_;
  std::string* held_;
};
