// The headless run: the show at full speed with no picture or sound. It saves the pictures
// asked for, presses the scripted key, and passes the program's text to standard output.
// SIGINT, SIGTERM and SIGHUP end the show through the intro's own shut-down, like a key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/show_script.h"
#include "host/stop_signals.h"
#include "platform/machine.h"

class HeadlessHost : public MachineHost {
 public:
  HeadlessHost(std::vector<ShotRequest> shots, std::optional<int32_t> key_at_pass);

  void console_status_check(Machine& machine, int32_t pass) override;
  void console_output(std::string_view text) override;

  // The first error met while writing, if any.
  const std::string& error() const { return script_.error(); }

 private:
  ShowScript script_;
  StopSignals signals_{SIGINT, SIGTERM, SIGHUP};
};
