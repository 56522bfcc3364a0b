#include "files/leftovers.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// One watched path. Slots are never freed: a forgotten one is taken again by the next path, so
// that a signal handler can walk the list while the program changes it.
struct Slot {
  std::atomic<char*> path{nullptr};
  Slot* next = nullptr;
};

namespace {

std::atomic<Slot*> slots{nullptr};

// The signals whose default is to end the process, save those that cannot be caught.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

extern "C" void remove_leftovers_and_end(int signal) {
  remove_leftovers();
  // SA_RESETHAND has put the default action back; the signal, held while this runs, takes it
  // on return (a fault raised by an instruction comes again from it the same way).
  ::raise(signal);
}

void at_exit() {
  remove_leftovers();
}

// Takes over the signals that are still at their default, once.
void watch_the_ways_out() {
  static const bool watching = [] {
    struct sigaction remove {};
    remove.sa_handler = remove_leftovers_and_end;
    sigfillset(&remove.sa_mask);
    remove.sa_flags = SA_RESETHAND;
    const auto take = [&](int signal) {
      struct sigaction now {};
      if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
        sigaction(signal, &remove, nullptr);
      }
    };
    for (const int signal : ending_signals) take(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) take(signal);
    struct sigaction now {};
    if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
      ::signal(SIGXFSZ, SIG_IGN);
    }
    return std::atexit(at_exit) == 0;
  }();
  (void)watching;
}

}  // namespace

Leftover::Leftover(const std::string& path) {
  watch_the_ways_out();
  char* copy = ::strdup(path.c_str());
  if (copy == nullptr) throw std::bad_alloc();
  for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next) {
    char* empty = nullptr;
    if (slot->path.compare_exchange_strong(empty, copy)) {
      slot_ = slot;
      return;
    }
  }
  slot_ = new Slot;
  slot_->path.store(copy);
  slot_->next = slots.load();
  while (!slots.compare_exchange_weak(slot_->next, slot_)) {
  }
}

Leftover::~Leftover() {
  forget();
}

Leftover::Leftover(Leftover&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}

Leftover& Leftover::operator=(Leftover&& other) noexcept {
  if (this != &other) {
    forget();
    slot_ = std::exchange(other.slot_, nullptr);
  }
  return *this;
}

void Leftover::forget() {
  if (slot_ == nullptr) return;
  std::free(slot_->path.exchange(nullptr));
  slot_ = nullptr;
}

void remove_leftovers() {
  for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next) {
    if (const char* path = slot->path.load()) ::unlink(path);
  }
  // Then the folders, emptied of them: a folder in another is removed in a later round.
  for (bool removed = true; removed;) {
    removed = false;
    for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next) {
      if (const char* path = slot->path.load()) removed = ::rmdir(path) == 0 || removed;
    }
  }
}
