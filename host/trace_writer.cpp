#include "host/trace_writer.h"

#include <cstdio>

namespace {

constexpr size_t file_buffer_bytes = 1 << 16;

const char* source_name(AccessSource source) {
  switch (source) {
    case AccessSource::main:
      return "main";
    case AccessSource::bios:
      return "bios";
    case AccessSource::irq:
      return "irq";
  }
  return "?";
}

const char* kind_name(AccessKind kind) {
  switch (kind) {
    case AccessKind::in:
      return "in";
    case AccessKind::out:
      return "out";
    case AccessKind::outw:
      return "outw";
  }
  return "?";
}

// The line into `out`, without a line feed; returns its length.
int format_line(int32_t pass, const PortAccess& a, char* out, size_t size) {
  const int value_digits = a.kind == AccessKind::outw ? 4 : 2;
  return std::snprintf(out, size, "%d %s %s %X %0*X", static_cast<int>(pass), source_name(a.source),
                       kind_name(a.kind), static_cast<unsigned>(a.port), value_digits,
                       static_cast<unsigned>(a.value));
}

}  // namespace

bool traced(const PortAccess& access) {
  return !(access.kind == AccessKind::in && access.port == 0x3DA);
}

std::string trace_line(int32_t pass, const PortAccess& access) {
  char line[64];
  const int length = format_line(pass, access, line, sizeof line);
  return std::string(line, static_cast<size_t>(length));
}

std::unique_ptr<TraceWriter> TraceWriter::open(Machine& machine, const std::string& path,
                                               std::string& error) {
  std::optional<AtomicFile> file = AtomicFile::create(path, error);
  if (!file) return nullptr;
  if (file->stream() == nullptr) {
    error = path + ": cannot be written";
    return nullptr;
  }
  std::setvbuf(file->stream(), nullptr, _IOFBF, file_buffer_bytes);
  return std::unique_ptr<TraceWriter>(new TraceWriter(machine, std::move(*file)));
}

TraceWriter::TraceWriter(Machine& machine, AtomicFile file)
    : machine_(machine), file_(std::move(file)), pass_(machine.pass()) {
  machine.attach(*this, {.ports = true, .status_checks = true});
}

TraceWriter::~TraceWriter() {
  if (attached_) machine_.detach(*this);
}

void TraceWriter::on_status_check(Machine& machine) {
  pass_ = machine.pass();
}

void TraceWriter::on_port_access(const PortAccess& access) {
  if (!traced(access)) return;
  char line[64];
  const int length = format_line(pass_, access, line, sizeof line - 1);
  line[length] = '\n';
  // A failed write is kept by the file, which reports it when completed.
  std::fwrite(line, 1, static_cast<size_t>(length) + 1, file_.stream());
}

bool TraceWriter::finish(OutputSet& outputs, std::string& error) {
  machine_.detach(*this);
  attached_ = false;
  if (!outputs.add(std::move(file_), error)) {
    error = "writing the trace failed: " + error;
    return false;
  }
  return true;
}
