#include "host/trace_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/output_file.h"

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
int format_line(const PortAccess& a, char* out, size_t size) {
  const int value_digits = a.kind == AccessKind::outw ? 4 : 2;
  return std::snprintf(out, size, "%d %s %s %X %0*X", static_cast<int>(a.pass),
                       source_name(a.source), kind_name(a.kind), static_cast<unsigned>(a.port),
                       value_digits, static_cast<unsigned>(a.value));
}

}  // namespace

bool traced(const PortAccess& access) {
  return !(access.kind == AccessKind::in && access.port == 0x3DA);
}

std::string trace_line(const PortAccess& access) {
  char line[64];
  const int length = format_line(access, line, sizeof line);
  return std::string(line, static_cast<size_t>(length));
}

TraceWriter::~TraceWriter() {
  discard();
}

bool TraceWriter::open(const std::string& path, std::string& error) {
  discard();
  path_ = path;
  temporary_path_ = temporary_path_for(path);
  const int fd = ::open(temporary_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  file_ = fdopen(fd, "w");
  if (file_ == nullptr) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    unlink(temporary_path_.c_str());
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, file_buffer_bytes);
  write_errno_ = 0;
  return true;
}

void TraceWriter::attach(Machine& machine) {
  machine.set_port_recorder([this](const PortAccess& access) { write(access); });
}

void TraceWriter::write(const PortAccess& access) {
  if (file_ == nullptr || !traced(access)) return;
  char line[64];
  const int length = format_line(access, line, sizeof line - 1);
  line[length] = '\n';
  const size_t bytes = static_cast<size_t>(length) + 1;
  if (std::fwrite(line, 1, bytes, file_) != bytes && write_errno_ == 0) write_errno_ = errno;
}

bool TraceWriter::finish(std::string& error) {
  if (file_ == nullptr) {
    error = path_ + ": the trace was not open";
    return false;
  }
  int failure = write_errno_;
  if (std::fflush(file_) != 0 && failure == 0) failure = errno;
  if (std::fclose(file_) != 0 && failure == 0) failure = errno;
  file_ = nullptr;
  if (failure == 0 && std::rename(temporary_path_.c_str(), path_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    error = path_ + ": writing the trace failed: " + std::strerror(failure);
    unlink(temporary_path_.c_str());
    return false;
  }
  return true;
}

void TraceWriter::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  unlink(temporary_path_.c_str());
}
