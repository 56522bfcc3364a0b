#include "host/show_script.h"

#include "host/png_writer.h"

ShowScript::ShowScript(std::vector<ShotRequest> shots, std::optional<int32_t> key_at_pass)
    : shots_(std::move(shots)), key_at_pass_(key_at_pass) {}

void ShowScript::at_status_check(Machine& machine, int32_t pass) {
  // The check that begins pass P + 1 sees the display exactly as pass P left it.
  Frame frame;
  bool composed = false;
  for (const ShotRequest& shot : shots_) {
    if (shot.pass != pass - 1) continue;
    if (!composed) machine.compose_now(frame);
    composed = true;
    std::string error;
    if (!write_png(shot.path, frame, error) && error_.empty()) error_ = error;
  }
  if (key_at_pass_ == pass) machine.push_key(scripted_key);
}
