// A fresh machine per test, bound as the machine the program's operations reach (so the test
// can call the intro's operations from its own stack), with its port accesses recorded.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/program_binding.h"

struct Access {
  AccessKind kind;
  uint16_t port;
  uint16_t value;
  bool operator==(const Access&) const = default;
};
inline Access in(uint16_t port, uint16_t value) {
  return {AccessKind::in, port, value};
}
inline Access out(uint16_t port, uint16_t value) {
  return {AccessKind::out, port, value};
}
inline Access outw(uint16_t port, uint16_t value) {
  return {AccessKind::outw, port, value};
}

inline void PrintTo(const Access& a, std::ostream* os) {
  static const char* const kinds[] = {"in", "out", "outw"};
  *os << kinds[static_cast<int>(a.kind)] << ' ' << std::hex << std::uppercase << a.port << ' '
      << a.value;
}

// Calls a function for every port access of a machine while it lives.
class PortWatch : public MachineObserver {
 public:
  PortWatch(Machine& machine, std::function<void(const PortAccess&)> watch)
      : machine_(machine), watch_(std::move(watch)) {
    machine.attach(*this, {.ports = true});
  }
  ~PortWatch() { machine_.detach(*this); }
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;
  void on_port_access(const PortAccess& access) override { watch_(access); }

 private:
  Machine& machine_;
  std::function<void(const PortAccess&)> watch_;
};

// Calls a function at every console status check of a machine, with the pass the check begins
// (0 for the first).
class StatusChecks : public MachineObserver {
 public:
  StatusChecks(Machine& machine, std::function<void(Machine&, int32_t pass)> watch)
      : machine_(machine), watch_(std::move(watch)) {
    machine.attach(*this, {.status_checks = true});
  }
  ~StatusChecks() { machine_.detach(*this); }
  StatusChecks(const StatusChecks&) = delete;
  StatusChecks& operator=(const StatusChecks&) = delete;
  void on_status_check(Machine& machine) override { watch_(machine, pass_ = machine.pass()); }
  int32_t pass() const { return pass_; }

 private:
  Machine& machine_;
  std::function<void(Machine&, int32_t)> watch_;
  int32_t pass_ = -1;
};

// Calls a function at every retrace, with the picture composed when `pictures` is set.
class FrameWatch : public MachineObserver {
 public:
  FrameWatch(Machine& machine, bool pictures, std::function<void(const RetraceFrame&)> watch)
      : machine_(machine), watch_(std::move(watch)) {
    machine.attach(*this, {.frames = true, .pictures = pictures});
  }
  ~FrameWatch() { machine_.detach(*this); }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;
  void on_frame(const RetraceFrame& frame) override { watch_(frame); }

 private:
  Machine& machine_;
  std::function<void(const RetraceFrame&)> watch_;
};

// Keeps the program's console text.
class ConsoleText : public MachineObserver {
 public:
  explicit ConsoleText(Machine& machine) : machine_(machine) {
    machine.attach(*this, {.console = true});
  }
  ~ConsoleText() { machine_.detach(*this); }
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;
  void on_console_output(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  Machine& machine_;
  std::string text_;
};

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() : binding_(machine_) {}

  void record_ports() {
    accesses_.clear();
    if (!recorder_) {
      recorder_ = std::make_unique<PortWatch>(machine_, [this](const PortAccess& a) {
        accesses_.push_back({a.kind, a.port, a.value});
      });
    }
  }
  // The recorded accesses without the reads of Input Status #1.
  std::vector<Access> accesses_without_status_reads() const {
    std::vector<Access> result;
    for (const Access& a : accesses_) {
      if (!(a.kind == AccessKind::in && a.port == 0x3DA)) result.push_back(a);
    }
    return result;
  }

  Machine machine_;
  ProgramBinding binding_;
  std::vector<Access> accesses_;
  std::unique_ptr<PortWatch> recorder_;
};
