// The program's text to standard output as it is written: the window, the recorder and the
// headless run pass the farewell on so (the terminal player keeps it until the terminal is back).
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/machine.h"

class StandardOutput : public MachineObserver {
 public:
  explicit StandardOutput(Machine& machine) : machine_(machine) {
    machine.attach(*this, {.console = true});
  }
  ~StandardOutput() { machine_.detach(*this); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  void on_console_output(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

 private:
  Machine& machine_;
};
