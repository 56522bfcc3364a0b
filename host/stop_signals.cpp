#include "host/stop_signals.h"

#include "live/key_script.h"

namespace {
volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t stop_requested = 0;

extern "C" void note_stop(int signal) {
  stop_signal = signal;
  stop_requested = 1;
}

volatile std::sig_atomic_t continued = 0;
extern "C" void note_continue(int) {
  continued = 1;
}
}  // namespace

StopSignals::StopSignals(std::initializer_list<int> signals) {
  stop_signal = 0;
  stop_requested = 0;
  struct sigaction catch_it {};
  catch_it.sa_handler = note_stop;
  sigemptyset(&catch_it.sa_mask);
  // Restarted system calls: the request is seen at the next status check, within a frame.
  catch_it.sa_flags = SA_RESTART;
  for (const int signal : signals) {
    Saved saved{signal, {}};
    sigaction(signal, &catch_it, &saved.action);
    saved_.push_back(saved);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  Saved pipe{SIGPIPE, {}};
  sigaction(SIGPIPE, &ignore, &pipe.action);
  saved_.push_back(pipe);
}

StopSignals::~StopSignals() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    sigaction(it->signal, &it->action, nullptr);
  }
}

bool StopSignals::requested() {
  return stop_requested != 0;
}
void StopSignals::request() {
  stop_requested = 1;
}
int StopSignals::last_signal() {
  return stop_signal;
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
