#include "host/show_script.h"

#include "host/memory_shot.h"
#include "host/png_writer.h"
#include "host/stop_signals.h"

ShowScript::ShowScript(Machine& machine, std::vector<ShotRequest> shots,
                       std::optional<int32_t> key_at_pass)
    : machine_(machine), shots_(std::move(shots)), key_script_(machine, key_at_pass) {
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
    if (shot.pass != pass - 1 || !error_.empty()) continue;
    std::string error;
    std::optional<AtomicFile> file = AtomicFile::create(shot.path, error);
    bool written = file.has_value();
    if (written && shot.kind == ShotKind::text_memory) {
      written = write_memory_shot(*file, machine, shot.pass, error);
    } else if (written) {
      if (!frame_) frame_ = std::make_unique<Frame>();
      if (!composed) machine.compose_now(*frame_);
      composed = true;
      written = write_png(*file, *frame_, error);
    }
    if (written) written = pictures_.add(std::move(*file), error);
    // The run fails, and ends at once: nothing it would write can be kept.
    if (!written) {
      error_ = error;
      StopSignals::request();
    }
  }
}

std::string ShowScript::error() const {
  if (!error_.empty()) return error_;
  // The picture after pass P is taken at the check that begins P + 1.
  for (const ShotRequest& shot : shots_) {
    if (shot.pass < machine_.pass()) continue;
    return std::string(shot.option()) + " " + std::to_string(shot.pass) + ":" + shot.path +
           ": the show ended in pass " + std::to_string(machine_.pass()) +
           ", before that picture; " + shot.path + " not written";
  }
  return {};
}
