// The adapter's characters as Unicode: each glyph of the code page 437 font as the character it
// stands for (the font's own table, platform/font.h), in UTF-8, as the terminal player draws the
// screen and the page gives its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One glyph; 00h and FFh, blank glyphs, as a space.
std::string glyph_utf8(uint8_t character);
// Each character of `text` so.
std::string cp437_to_utf8(std::string_view text);
