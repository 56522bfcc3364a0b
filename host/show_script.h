// What every front-end does at the console status checks, so that a scripted run gives the same
// pictures and the same ending in the window, the terminal, the recorder and the headless run:
// the pictures asked for with --shot and --memory-shot and the key pressed with --key-at.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "live/key_script.h"
#include "platform/machine.h"

// What a shot saves: the 720 x 400 picture (--shot), or the whole text memory with the regions
// the screen shows (--memory-shot).
enum class ShotKind : uint8_t { picture, text_memory };

struct ShotRequest {
  int32_t pass;  // the picture right after this pass
  std::string path;
  ShotKind kind = ShotKind::picture;
  // The option that asked for it, as error messages name it.
  const char* option() const { return kind == ShotKind::picture ? "--shot" : "--memory-shot"; }
};

class ShowScript : public MachineObserver {
 public:
  // Watches `machine`'s status checks until destroyed.
  ShowScript(Machine& machine, std::vector<ShotRequest> shots, std::optional<int32_t> key_at_pass);
  ~ShowScript();
  ShowScript(const ShowScript&) = delete;
  ShowScript& operator=(const ShowScript&) = delete;

  // After the show: the first error met while writing a picture, or else a picture asked for
  // of a pass the show never reached (it ended before, by a key or a signal); empty if none.
  std::string error() const;
  // The pictures written, complete under their temporary names, to be put in place with the
  // run's other outputs.
  OutputSet& pictures() { return pictures_; }

  // At the status check that begins pass P: saves the pictures of P - 1, presses the key.
  void on_status_check(Machine& machine) override;

 private:
  Machine& machine_;
  std::vector<ShotRequest> shots_;
  KeyScript key_script_;
  std::unique_ptr<Frame> frame_;
  std::string error_;
  OutputSet pictures_;
};

// The show's passes as a host tells them apart, and a step to the start of one.
class PassCounter : public MachineObserver {
 public:
  explicit PassCounter(Machine& machine) : machine_(machine) {
    machine.attach(*this, {.status_checks = true});
  }
  ~PassCounter() { machine_.detach(*this); }
  PassCounter(const PassCounter&) = delete;
  PassCounter& operator=(const PassCounter&) = delete;

  // The pass the show is in: -1 before the first status check.
  int32_t pass() const { return machine_.pass(); }
  // Runs to the status check that begins `pass` and returns before it answers (a key pushed
  // then is seen by it); at once if the show is there or past it.
  Machine::StepEnd run_to_pass(int32_t pass) {
    stop_at_ = pass;
    const Machine::StepEnd end =
        machine_.pass() >= pass ? Machine::StepEnd::reached : machine_.run();
    stop_at_ = -2;
    return end;
  }

  void on_status_check(Machine& machine) override {
    if (machine.pass() == stop_at_) machine.stop();
  }

 private:
  Machine& machine_;
  int32_t stop_at_ = -2;
};
