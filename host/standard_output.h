// The program's text to standard output as it is written: the window, the recorder and the
// headless run pass the farewell on so (the terminal player keeps it until the terminal is back).
// It goes straight to the descriptor, by writes that give way to a stop (a terminal or a pipe
// that nobody reads must not hold the program), and the first failure is kept, so that a run
// whose farewell was lost (a full disk, a closed pipe, nobody reading) says so and ends with a
// failure.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "files/give_way.h"
#include "platform/machine.h"

namespace standard_output_detail {
inline int first_failure = 0;
}  // namespace standard_output_detail

inline void write_standard_output(std::string_view text) {
  if (text.empty() || standard_output_detail::first_failure != 0) return;
  const int descriptor = own_descriptor_for(STDOUT_FILENO);
  if (descriptor < 0 || !write_giving_way(descriptor, text)) {
    standard_output_detail::first_failure = errno;
  }
  if (descriptor >= 0) close(descriptor);
}

// After the run: false, with the reason, when text written to standard output was lost.
inline bool standard_output_written(std::string& error) {
  const int failure = standard_output_detail::first_failure;
  if (failure == 0) return true;
  error = failure == EINTR ? "standard output: nobody took the program's text before the end"
                           : std::string("standard output: ") + std::strerror(failure);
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
