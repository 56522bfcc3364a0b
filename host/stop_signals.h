// Signals that end a live show the way a key does: the handler only notes the request, and the
// front-end presses a key at the next console status check, so the intro's own shut-down runs
// (the music stops, the screen resets, the farewell is printed) and the exit code is 0. The
// program catches SIGINT, SIGTERM, SIGHUP and SIGQUIT so from its first moment, before any output
// file exists, to its last, so that no way out leaves a temporary file or the terminal raw.
#pragma once

#include <csignal>
#include <initializer_list>
#include <vector>

#include "platform/machine.h"

class StopSignals {
 public:
  // Catches the given signals until destroyed, and ignores SIGPIPE and SIGXFSZ so that a closed
  // output and a file grown past `ulimit -f` show up as a write that fails (EPIPE, EFBIG).
  explicit StopSignals(std::initializer_list<int> signals);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Whether one of the signals came (or request() was called) since the start.
  static bool requested();
  static void request();
  // The last signal caught, 0 if none.
  static int last_signal();
  // At a console status check: once a stop is asked for, a key is waiting, so the show ends
  // through its own path at the start of this pass.
  static void press_key_when_asked(Machine& machine);

 private:
  struct Saved {
    int signal;
    struct sigaction action;
  };
  std::vector<Saved> saved_;
};

// SIGCONT while a live show runs: the process was stopped (job control, SIGSTOP) and goes on.
// The live loop takes the note, so the show goes on from where it stood and the front-end
// takes its screen back.
class ContinueSignal {
 public:
  ContinueSignal();
  ~ContinueSignal();
  ContinueSignal(const ContinueSignal&) = delete;
  ContinueSignal& operator=(const ContinueSignal&) = delete;
  // Whether SIGCONT came (or note() was called) since the last call.
  static bool take();
  // As if SIGCONT had come; safe in a signal handler.
  static void note();

 private:
  struct sigaction saved_ {};
};
