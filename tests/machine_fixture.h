// A fresh machine per test, bound as the machine the program's operations reach, with its port
// accesses recorded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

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

class MachineTest : public ::testing::Test {
 protected:
  explicit MachineTest(MachineHost* host = nullptr) : machine_(host), run_(machine_) {}

  void record_ports() {
    accesses_.clear();
    machine_.set_port_recorder([this](const PortAccess& a) {
      accesses_.push_back({a.kind, a.port, a.value});
    });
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
  ProgramRun run_;
  std::vector<Access> accesses_;
};
