#include "files/give_way.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

namespace {

volatile std::sig_atomic_t requested = 0;
volatile std::sig_atomic_t last_signal = 0;

// When the writers give up, once a stop is asked for: set by the first wait after it.
std::optional<std::chrono::steady_clock::time_point> give_up_at;

// How long the next wait for an output may last: a slice while the run goes on, after a stop
// what is left of the grace (0 once it is spent).
int wait_ms() {
  constexpr int slice_ms = 50;
  if (requested == 0) return slice_ms;
  const auto now = std::chrono::steady_clock::now();
  if (!give_up_at) give_up_at = now + stop_grace;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*give_up_at - now);
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

void request_stop() {
  requested = 1;
}

void note_stop_signal(int signal) {
  last_signal = signal;
  requested = 1;
}

bool stop_requested() {
  return requested != 0;
}

int stop_signal() {
  return last_signal;
}

void clear_stop() {
  requested = 0;
  last_signal = 0;
  give_up_at.reset();
}

bool write_giving_way(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n == 0) errno = EIO;
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    // No room, or a signal came while a blocking descriptor waited for some.
    const int wait = wait_ms();
    if (wait == 0) {
      errno = EINTR;
      return false;
    }
    pollfd room{descriptor, POLLOUT, 0};
    ::poll(&room, 1, wait);
  }
  return true;
}

int open_giving_way(const char* path) {
  for (;;) {
    const int descriptor = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor >= 0 || errno != ENXIO) return descriptor;
    // ENXIO: a FIFO that nobody reads yet, or a device without its driver.
    struct stat s {};
    if (::stat(path, &s) != 0 || !S_ISFIFO(s.st_mode)) {
      errno = ENXIO;
      return -1;
    }
    if (requested != 0) {
      errno = EINTR;
      return -1;
    }
    ::poll(nullptr, 0, 20);
  }
}

int own_descriptor_for(int descriptor) {
  struct stat s {};
  if (::fstat(descriptor, &s) != 0) return -1;
  if (!S_ISREG(s.st_mode)) {
    const std::string reopened = "/proc/self/fd/" + std::to_string(descriptor);
    const int own = ::open(reopened.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own >= 0) return own;
  }
  return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}
