// The port trace of a run (--trace FILE): every port access the machine makes, one a line, as
// `PASS SOURCE OP PORT VALUE` (`4262 main out 3D4 0D`, `1261 main outw 3D4 8F18`), in upper-case
// hex without a prefix; a byte value has two digits, a word four. Reads of Input Status #1
// (3DAh) are left out: the retrace polls would drown everything else. PASS is the show's pass,
// told apart by the console status checks: -1 before the first, then one more at each check.
//
// The lines go to an AtomicFile as the accesses happen, through the C library's buffer;
// finish() hands it, complete, to the run's outputs, which put it in place with the others.
#pragma once

#include <memory>
#include <string>

#include "files/output_file.h"
#include "platform/machine.h"

// Whether the trace keeps an access.
bool traced(const PortAccess& access);
// One line of the trace, without its line feed.
std::string trace_line(int32_t pass, const PortAccess& access);

class TraceWriter : public MachineObserver {
 public:
  // Creates the temporary file and watches `machine` from now on; nothing, with one line in
  // `error`, on failure.
  static std::unique_ptr<TraceWriter> open(Machine& machine, const std::string& path,
                                           std::string& error);
  ~TraceWriter();  // a trace that was not finished is removed
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // Flushes and closes the file, and adds it to `outputs`; on failure removes it.
  bool finish(OutputSet& outputs, std::string& error);
  const std::string& temporary_path() const { return file_.temporary_path(); }

  void on_port_access(const PortAccess& access) override;
  void on_status_check(Machine& machine) override;

 private:
  TraceWriter(Machine& machine, AtomicFile file);

  Machine& machine_;
  AtomicFile file_;
  int32_t pass_ = -1;
  bool attached_ = true;
};
