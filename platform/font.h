// The adapter's 8x16 code page 437 character generator, as the mode set loads it.
#pragma once

#include <cstdint>

// Glyph c, scan line y: font_8x16[c * 16 + y]; bit 7 is the leftmost dot.
extern const uint8_t font_8x16[256 * 16];
// The Unicode code point each glyph shows (from the font's own table), for text front-ends.
extern const uint32_t font_unicode[256];
