// Code page 437, the character set of the VGA text font, and the UTF-8 the page markup is written
// in: the markup shows box lines and shades as the characters they are, and the generator turns
// them back into the font's codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The font code that shows `code_point` (font_unicode in platform/font.h, and a few look-alikes
// that editors produce), if the font has it. Code 00h (an empty cell) has no Unicode
// counterpart and is never returned.
std::optional<uint8_t> cp437_from_unicode(char32_t code_point);

// Splits UTF-8 text into code points. Returns nothing if the text is not valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

// The UTF-8 spelling of one code point, for messages.
std::string encode_utf8(char32_t code_point);
