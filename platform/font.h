// The adapter's 8x16 code page 437 character generator, as the mode set loads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Glyph c, scan line y: font_8x16[c * 16 + y]; bit 7 is the leftmost dot.
extern const uint8_t font_8x16[256 * 16];

// The Unicode code point each glyph shows: code page 437, with the pictures the font draws for
// the codes below 20h and for 7Fh (smileys, card suits, arrows, the house) rather than control
// functions. Code 00h is an empty cell and has none (0). For the text front-ends, the credits
// page's markup and the keyboard; embed_font checks that the font's glyphs show these.
inline constexpr std::array<char32_t, 256> font_unicode = [] {
  constexpr char32_t glyphs[] =
      U"\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
      U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
      U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
      U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
      U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
      U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
  static_assert(std::size(glyphs) == 257, "one code point for each of the 256 codes, then U+0000");
  std::array<char32_t, 256> table{};
  for (size_t code = 0; code < table.size(); ++code) table[code] = glyphs[code];
  return table;
}();
