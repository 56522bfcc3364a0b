#include "host/stop_signals.h"

#include "files/give_way.h"
#include "live/key_script.h"

namespace {
extern "C" void note_stop(int signal) {
  note_stop_signal(signal);
}

volatile std::sig_atomic_t continued = 0;
extern "C" void note_continue(int) {
  continued = 1;
}
}  // namespace

StopSignals::StopSignals(std::initializer_list<int> signals) {
  clear_stop();
  struct sigaction catch_it {};
  catch_it.sa_handler = note_stop;
  sigemptyset(&catch_it.sa_mask);
  // Not restarted: a write or a wait blocked on an output returns, and gives way to the stop
  // (files/give_way.h); everything else sees it at the next status check, within a frame.
  catch_it.sa_flags = 0;
  for (const int signal : signals) {
    Saved saved{signal, {}};
    sigaction(signal, &catch_it, &saved.action);
    saved_.push_back(saved);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : {SIGPIPE, SIGXFSZ}) {
    Saved ignored{signal, {}};
    sigaction(signal, &ignore, &ignored.action);
    saved_.push_back(ignored);
  }
}

StopSignals::~StopSignals() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    sigaction(it->signal, &it->action, nullptr);
  }
}

bool StopSignals::requested() {
  return stop_requested();
}
void StopSignals::request() {
  request_stop();
}
int StopSignals::last_signal() {
  return stop_signal();
}

void StopSignals::press_key_when_asked(Machine& machine) {
  if (requested() && machine.keys_waiting() == 0) machine.push_key(scripted_key);
}

ContinueSignal::ContinueSignal() {
  continued = 0;
  struct sigaction catch_it {};
  catch_it.sa_handler = note_continue;
  sigemptyset(&catch_it.sa_mask);
  catch_it.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &catch_it, &saved_);
}

ContinueSignal::~ContinueSignal() {
  sigaction(SIGCONT, &saved_, nullptr);
}

void ContinueSignal::note() {
  continued = 1;
}

bool ContinueSignal::take() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}
