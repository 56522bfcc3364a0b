#include "tools/asset_builder/diagnostics.h"

#include <algorithm>
#include <climits>
#include <cstdio>

std::vector<std::string> Diagnostics::messages() const {
  std::vector<std::string> out;
  errors_.for_each_shown([&](int line, const std::string& message) {
    out.push_back(line == 0 ? path_ + ": error: " + message
                            : path_ + ":" + std::to_string(line) + ": error: " + message);
  });
  return out;
}

std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value & 0xFFu);
  return text;
}

std::string describe_character(char32_t code) {
  if (code == 0) return "NUL (\xE2\x90\x80)";
  if (code == ' ') return "a space";
  if (code > 0x20 && code < 0x7F) return std::string("'") + static_cast<char>(code) + "'";
  if (code == '\t') return "a tab (09h)";
  if (code < 0x20 || code == 0x7F) return "control byte " + hex_byte(code);
  // Bytes that are not valid UTF-8 come through as U+DC80..U+DCFF, the way they are escaped.
  if (code >= 0xDC80 && code <= 0xDCFF) return "byte " + hex_byte(code - 0xDC00) + " (not UTF-8)";
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return std::string(text) + " (not ASCII)";
}
