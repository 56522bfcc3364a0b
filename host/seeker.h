// How a live front-end goes to another moment of the show: a machine cannot be copied (the
// program runs on its own stack), so every step back or jump is a fresh machine with the
// program loaded, replayed from power-on (replay.h). Loading the program is the application's
// business; the front-end gets it through this.
#pragma once

#include <string>

#include "platform/machine.h"

class Seeker {
 public:
  virtual ~Seeker() = default;
  // Why this run cannot go back or jump (its outputs describe one continuous run), as a short
  // phrase for the paused line; empty when it can.
  virtual std::string refusal() const = 0;
  // Replaces the machine the run plays by a fresh one, the program loaded and nothing run yet,
  // and returns it. The old machine is gone: nothing may watch it any more.
  virtual Machine& fresh_machine() = 0;
};
