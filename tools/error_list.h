// The faults a build tool found in a source, for printing as compilers do: the first ones in the
// order of the lines with their messages, and how many more there are. A 4 MiB source of bad
// lines has millions of faults: only the first `shown_errors` keep their text, and each of the
// others costs eight bytes, so that the tool stays within a small multiple of its input. A fault
// found twice (the same line, the same message) counts once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How many faults a tool prints before "N more errors not shown".
inline constexpr size_t shown_errors = 40;

class ErrorList {
 public:
  // `line` 0 is a fault of the whole file, which comes after the lines'.
  void add(int line, const std::string& message) {
    // A source of at most 4 MiB has fewer lines than the 24 bits of a key.
    constexpr uint64_t whole_file = (uint64_t{1} << 24) - 1;
    const uint64_t order = line <= 0 ? whole_file : std::min<uint64_t>(line, whole_file - 1);
    const uint64_t hash = std::hash<std::string>{}(message);
    seen_.push_back(order << 40 | (hash & ((uint64_t{1} << 40) - 1)));
    const auto same = [&](const Fault& f) { return f.line == line && f.message == message; };
    if (std::any_of(first_.begin(), first_.end(), same)) return;
    const Fault fault{line, order, added_++, message};
    const auto at = std::upper_bound(first_.begin(), first_.end(), fault, earlier);
    if (first_.size() == shown_errors && at == first_.end()) return;
    first_.insert(at, fault);
    if (first_.size() > shown_errors) first_.pop_back();
  }

  bool empty() const { return seen_.empty(); }
  // The first faults, in the order of the lines (those of one line as they were found).
  template <typename Visit>
  void for_each_shown(Visit visit) const {
    for (const Fault& fault : first_) visit(fault.line, fault.message);
  }
  // How many faults there are beyond those shown.
  size_t not_shown() const {
    // In place: a copy would double the list's memory.
    std::sort(seen_.begin(), seen_.end());
    seen_.erase(std::unique(seen_.begin(), seen_.end()), seen_.end());
    return seen_.size() - first_.size();
  }

 private:
  struct Fault {
    int line;
    uint64_t order;  // the line, a whole-file fault last
    uint64_t added;  // faults of one line in the order they were found
    std::string message;
  };
  static bool earlier(const Fault& a, const Fault& b) {
    return a.order != b.order ? a.order < b.order : a.added < b.added;
  }

  std::vector<Fault> first_;
  // Every fault as its line and a hash of its message; made distinct when counted.
  mutable std::vector<uint64_t> seen_;
  uint64_t added_ = 0;
};
