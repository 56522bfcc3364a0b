#include "tools/credits_page/cp437.h"

#include "platform/font.h"

namespace {

// Look-alikes that editors tend to produce for a few glyphs.
struct Alias {
  char32_t code_point;
  uint8_t code;
};
constexpr Alias kAliases[] = {
    {U'β', 0xE1},       // the font's E1h serves as both sharp s and beta
    {U'μ', 0xE6},       // Greek mu for the micro sign
    {U'∑', 0xE4},       // summation sign for capital sigma
    {U'\u2126', 0xEA},  // ohm sign for capital omega
    {U'∈', 0xEE},       // element-of for epsilon
};

}  // namespace

std::optional<uint8_t> cp437_from_unicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  for (size_t code = 1; code < font_unicode.size(); ++code) {
    if (font_unicode[code] == code_point) return static_cast<uint8_t>(code);
  }
  for (const Alias& alias : kAliases) {
    if (alias.code_point == code_point) return alias.code;
  }
  return std::nullopt;
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string code_points;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    int continuation_count = 0;
    char32_t code_point = 0;
    if (lead < 0x80) {
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      code_point = lead & 0x1Fu;
      continuation_count = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      code_point = lead & 0x0Fu;
      continuation_count = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      code_point = lead & 0x07u;
      continuation_count = 3;
    } else {
      return std::nullopt;
    }
    if (continuation_count > 0 && i + static_cast<size_t>(continuation_count) >= text.size())
      return std::nullopt;
    for (int k = 1; k <= continuation_count; ++k) {
      const auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code_point = (code_point << 6) | (next & 0x3Fu);
    }
    // Overlong forms and surrogates are not valid UTF-8.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code_point < kSmallest[continuation_count] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
      return std::nullopt;
    code_points.push_back(code_point);
    i += static_cast<size_t>(continuation_count) + 1;
  }
  return code_points;
}

std::string encode_utf8(char32_t code_point) {
  std::string bytes;
  auto put = [&bytes](char32_t value) { bytes.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
  return bytes;
}
