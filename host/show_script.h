// What every front-end does at the console status checks, so that a scripted run gives the same
// pictures and the same ending in the window, the terminal, the recorder and the headless run:
// the pictures asked for with --shot and the key pressed with --key-at.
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

// The key a scripted press delivers, and the one a front-end presses when the person closes the
// window or a signal asks the show to end.
inline constexpr uint8_t scripted_key = ' ';

class ShowScript {
 public:
  ShowScript(std::vector<ShotRequest> shots, std::optional<int32_t> key_at_pass);

  // At the status check that begins `pass`: saves the pictures of pass - 1, presses the key.
  void at_status_check(Machine& machine, int32_t pass);

  // The first error met while writing a picture, if any.
  const std::string& error() const { return error_; }

 private:
  std::vector<ShotRequest> shots_;
  std::optional<int32_t> key_at_pass_;
  std::string error_;
};
