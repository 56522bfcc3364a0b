// Error reporting of the asset builder, in the form compilers use so that editors can jump to the
// place: "path:line: error: message", or "path: error: message" for a whole-file fault.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Diagnostics {
 public:
  explicit Diagnostics(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  void error(int line, const std::string& message);
  void error(const std::string& message);

  bool ok() const { return faults_.empty(); }
  // In the order of the source's lines, whole-file faults last.
  std::vector<std::string> messages() const;

 private:
  struct Fault {
    int line;  // 0: the whole file
    std::string message;
  };
  std::string path_;
  std::vector<Fault> faults_;
};

// How a character of a source is named in a message: 'x', NUL, a control byte or a non-ASCII
// code point.
std::string describe_character(char32_t code);

// "41h" style hexadecimal of a byte.
std::string hex_byte(unsigned value);
