// The port trace of a run (--trace FILE): every port access the machine makes, one a line, as
// `PASS SOURCE OP PORT VALUE` (`4262 main out 3D4 0D`, `1261 main outw 3D4 8F18`), in upper-case
// hex without a prefix; a byte value has two digits, a word four. Reads of Input Status #1
// (3DAh) are left out: the retrace polls would drown everything else.
//
// The lines go to the file as the accesses happen, through the C library's buffer, under a
// temporary name beside the file; finish() renames it into place, so the file appears whole or
// not at all.
#pragma once

#include <cstdio>
#include <string>

#include "platform/machine.h"

// Whether the trace keeps an access.
bool traced(const PortAccess& access);
// One line of the trace, without its line feed.
std::string trace_line(const PortAccess& access);

class TraceWriter {
 public:
  TraceWriter() = default;
  ~TraceWriter();  // a trace that was not finished is removed
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // Creates the temporary file; on failure gives one line in `error`.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return file_ != nullptr; }
  // Records every port access of `machine` from now on.
  void attach(Machine& machine);
  void write(const PortAccess& access);
  // Flushes, closes and renames the file into place; on failure removes it.
  bool finish(std::string& error);

  const std::string& temporary_path() const { return temporary_path_; }

 private:
  void discard();

  std::string path_;
  std::string temporary_path_;
  FILE* file_ = nullptr;
  int write_errno_ = 0;  // the first failed write's error
};
