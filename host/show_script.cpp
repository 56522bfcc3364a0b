#include "host/show_script.h"

#include "host/memory_shot.h"
#include "host/png_writer.h"

ShowScript::ShowScript(Machine& machine, std::vector<ShotRequest> shots,
                       std::optional<int32_t> key_at_pass)
    : machine_(machine),
      shots_(std::move(shots)),
      key_script_(machine, key_at_pass) {
  machine.attach(*this, {.status_checks = true});
}

ShowScript::~ShowScript() {
  machine_.detach(*this);
}

void ShowScript::on_status_check(Machine& machine) {
  const int32_t pass = machine.pass();
  // The check that begins pass P + 1 sees the display exactly as pass P left it.
  bool composed = false;
  for (const ShotRequest& shot : shots_) {
    if (shot.pass != pass - 1) continue;
    std::string error;
    if (shot.kind == ShotKind::text_memory) {
      if (!write_memory_shot(shot.path, machine, shot.pass, error) && error_.empty()) {
        error_ = error;
      }
      continue;
    }
    if (!frame_) frame_ = std::make_unique<Frame>();
    if (!composed) machine.compose_now(*frame_);
    composed = true;
    if (!write_png(shot.path, *frame_, error) && error_.empty()) error_ = error;
  }
}

std::string ShowScript::error() const {
  if (!error_.empty()) return error_;
  // The picture after pass P is taken at the check that begins P + 1.
  for (const ShotRequest& shot : shots_) {
    if (shot.pass < machine_.pass()) continue;
    return std::string(shot.option()) + " " + std::to_string(shot.pass) + ":" + shot.path +
           ": the show ended in pass " + std::to_string(machine_.pass()) + ", before that picture; " +
           shot.path + " not written";
  }
  return {};
}
