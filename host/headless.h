// The headless run: the show at full speed with no picture or sound; the program's text goes to
// standard output. SIGINT, SIGTERM and SIGHUP end the show through the intro's own shut-down,
// like a key.
#pragma once

#include <string_view>

#include "platform/machine.h"

// The program's text to standard output as it is written (the window, the recorder and the
// headless run pass it on so).
class StandardOutput : public MachineObserver {
 public:
  explicit StandardOutput(Machine& machine) : machine_(machine) {
    machine.attach(*this, {.console = true});
  }
  ~StandardOutput() { machine_.detach(*this); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  void on_console_output(std::string_view text) override;

 private:
  Machine& machine_;
};

void run_headless(Machine& machine);
