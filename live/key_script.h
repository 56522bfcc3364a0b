// A scripted key press (--key-at P, the page's keyAt): a key is waiting when the status check
// that begins pass P comes, as if typed just before it. Every machine of a run gets one, so
// that a replay to any moment ends where the run would.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"

// The key a scripted press delivers, and the one a front-end presses when the person closes the
// window or a signal asks the show to end.
inline constexpr uint8_t scripted_key = ' ';

class KeyScript : public MachineObserver {
 public:
  // Watches `machine`'s status checks until destroyed. A machine `at_status_check` of `pass`
  // (stopped there, before it answers) gets the key at once.
  KeyScript(Machine& machine, std::optional<int32_t> pass, bool at_status_check = true)
      : machine_(machine), pass_(pass) {
    machine.attach(*this, {.status_checks = true});
    if (at_status_check && pass_ && machine.pass() == *pass_) machine.push_key(scripted_key);
  }
  ~KeyScript() { machine_.detach(*this); }
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  void on_status_check(Machine& machine) override {
    if (machine.pass() == pass_) machine.push_key(scripted_key);
  }

 private:
  Machine& machine_;
  std::optional<int32_t> pass_;
};
