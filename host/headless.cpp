#include "host/headless.h"

#include <cstdio>

HeadlessHost::HeadlessHost(std::vector<ShotRequest> shots, std::optional<int32_t> key_at_pass)
    : script_(std::move(shots), key_at_pass) {}

void HeadlessHost::console_status_check(Machine& machine, int32_t pass) {
  script_.at_status_check(machine, pass);
  StopSignals::press_key_when_asked(machine);
}

void HeadlessHost::console_output(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
