// The temporary files and folders the program has made and not yet put in place or removed.
// Their owners remove them on every ordinary way out (a destructor, an early return); for the
// ways that run no destructor, exit() and a signal that ends the process (SIGUSR1, SIGALRM,
// SIGSEGV, an abort, ... any the program does not handle itself), the handlers set up with the
// first one remove them, and then the process ends as the signal would have ended it. SIGXFSZ is
// ignored from then on, so that a file grown past `ulimit -f` is a write that fails (EFBIG) and
// is said so.
#pragma once

#include <string>

class Leftover {
 public:
  Leftover() = default;
  // Watches `path` (a file, or a folder that is empty by the time its files are gone).
  explicit Leftover(const std::string& path);
  // Forgets it: the owner has put it in place or removed it.
  ~Leftover();
  Leftover(Leftover&& other) noexcept;
  Leftover& operator=(Leftover&& other) noexcept;
  Leftover(const Leftover&) = delete;
  Leftover& operator=(const Leftover&) = delete;

  void forget();

 private:
  struct Slot* slot_ = nullptr;
};

// Removes every watched path now; safe in a signal handler.
void remove_leftovers();
