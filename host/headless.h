// The headless run: the show at full speed with no picture or sound. It saves the pictures
// asked for, presses the scripted key, and passes the program's text to standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

struct ShotRequest {
  int32_t pass;  // the picture right after this pass
  std::string path;
};

class HeadlessHost : public MachineHost {
 public:
  HeadlessHost(std::vector<ShotRequest> shots, std::optional<int32_t> key_at_pass);

  void console_status_check(Machine& machine, int32_t pass) override;
  void console_output(std::string_view text) override;

  // The first error met while writing, if any.
  const std::string& error() const { return error_; }

 private:
  std::vector<ShotRequest> shots_;
  std::optional<int32_t> key_at_pass_;
  std::string error_;
};

// The key a scripted press delivers.
inline constexpr uint8_t scripted_key = ' ';
