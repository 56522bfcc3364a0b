#include "host/recording_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"

namespace {

constexpr auto redraw_every = std::chrono::milliseconds(250);
constexpr double frames_a_second = 28322000.0 / 404100.0;

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that takes nothing: the progress is not worth an error
    done += static_cast<size_t>(n);
  }
}

// "1:05", "12:00:30".
std::string clock_text(double seconds) {
  const auto whole = static_cast<long>(std::lround(std::max(0.0, seconds)));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

RecordingProgress::RecordingProgress(Machine& machine, std::string name, uint64_t frames_expected,
                                     int fd)
    : machine_(machine),
      name_(std::move(name)),
      expected_(std::max<uint64_t>(frames_expected, 1)),
      fd_(fd),
      terminal_(isatty(fd) != 0) {
  machine.attach(*this, {.frames = true, .console = true});
}

RecordingProgress::~RecordingProgress() {
  machine_.detach(*this);
  clear();
}

std::string RecordingProgress::size_text(uint64_t bytes) {
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1000 && unit < 4) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  }
  return text;
}

std::string RecordingProgress::line(const std::string& name, uint64_t frames, uint64_t expected,
                                    double seconds) {
  const uint64_t done = std::min(frames, expected);
  std::string text = "recording " + name + ": frame " + std::to_string(done) + " of " +
                     std::to_string(expected) + " (" + std::to_string(done * 100 / expected) +
                     " %)";
  if (seconds > 0 && frames > 0) {
    const auto frames_done = static_cast<double>(frames);
    const double speed = frames_done / frames_a_second / seconds;
    const double left = static_cast<double>(expected - done) * seconds / frames_done;
    char rest[64];
    std::snprintf(rest, sizeof rest, ", %.1fx real time, %s left", speed, clock_text(left).c_str());
    text += rest;
  }
  return text;
}

void RecordingProgress::show(const std::string& text) {
  if (!terminal_) return;
  // Back to the line's start, the new text, and blanks over what is left of the old one: a
  // carriage return is all any terminal needs.
  std::string out(1, '\r');
  out += text;
  if (text.size() < shown_length_) {
    out.append(shown_length_ - text.size(), ' ');
    out += '\r';
    out += text;
  }
  shown_length_ = text.size();
  write_all(fd_, out);
}

void RecordingProgress::clear() {
  if (!terminal_ || shown_length_ == 0) return;
  std::string blank(1, '\r');
  blank.append(shown_length_, ' ');
  blank += '\r';
  write_all(fd_, blank);
  shown_length_ = 0;
}

void RecordingProgress::on_frame(const RetraceFrame& frame) {
  if (!terminal_ || quiet_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!started_) {
    started_ = true;
    first_frame_ = frame.number;
    start_ = last_shown_ = now;
    show(line(name_, 0, expected_, 0));
    return;
  }
  if (now - last_shown_ < redraw_every) return;
  last_shown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  show(line(name_, frame.number - first_frame_ + 1, expected_, seconds));
}

void RecordingProgress::on_console_output(std::string_view) {
  // The program's text (the farewell) goes on the terminal on a line of its own.
  clear();
  quiet_ = true;
}

void RecordingProgress::written(const std::string& what, uint64_t bytes) {
  clear();
  if (isatty(fd_) == 0) return;
  write_all(fd_, "vgaintro: wrote " + what + ", " + size_text(bytes) + "\n");
}
