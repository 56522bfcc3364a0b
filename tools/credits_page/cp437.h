// Code page 437, the character set of the VGA text font, and the UTF-8 the page markup is written
// in: the markup shows box lines and shades as the characters they are, and the generator turns
// them back into the font's codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The glyph that code `code` shows in the VGA font, as a Unicode code point. Codes below 20h
// show pictures (smileys, card suits, arrows), not control functions.
char32_t unicode_from_cp437(uint8_t code);

// The font code that shows `code_point`, if the font has it. Code 00h (an empty cell) has no
// Unicode counterpart and is never returned.
std::optional<uint8_t> cp437_from_unicode(char32_t code_point);

// Splits UTF-8 text into code points. Returns nothing if the text is not valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

// The UTF-8 spelling of one code point, for messages.
std::string encode_utf8(char32_t code_point);
