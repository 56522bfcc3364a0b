#include "host/cp437_text.h"

#include "platform/font.h"

std::string glyph_utf8(uint8_t character) {
  const uint32_t u = character == 0x00 || character == 0xFF ? 0x20 : font_unicode[character];
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | u >> 6);
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += static_cast<char>(0xE0 | u >> 12);
    s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | u >> 18);
    s += static_cast<char>(0x80 | (u >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  for (const char c : text) out += glyph_utf8(static_cast<uint8_t>(c));
  return out;
}
