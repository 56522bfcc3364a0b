// Error reporting of the asset builder, in the form compilers use so that editors can jump to the
// place: "path:line: error: message", or "path: error: message" for a whole-file fault.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/error_list.h"

class Diagnostics {
 public:
  explicit Diagnostics(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  void error(int line, const std::string& message) { errors_.add(line, message); }
  void error(const std::string& message) { errors_.add(0, message); }

  bool ok() const { return errors_.empty(); }
  // The first faults (tools/error_list.h), in the order of the source's lines, whole-file
  // faults last; and how many more there are.
  std::vector<std::string> messages() const;
  size_t more() const { return errors_.not_shown(); }

 private:
  std::string path_;
  ErrorList errors_;
};

// How a character of a source is named in a message: 'x', NUL, a control byte or a non-ASCII
// code point.
std::string describe_character(char32_t code);

// "41h" style hexadecimal of a byte.
std::string hex_byte(unsigned value);
