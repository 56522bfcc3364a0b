// The text form shared by the character-art sources (logo panels, big font, wave art, sprite
// sheets):
//
//   # a comment                 lines whose first non-blank character is '#'
//   panel 3                     a header: a keyword, a number and, for glyphs, a label
//   |  art, 1 cell a char  |    a framed row: the cells are the characters between the first and
//                               the last '|' of the line, so spaces at either end stay visible
//
// Blank lines are ignored, and so are blanks before a row's opening '|' (the font indents its
// rows to show the shear) and after its closing '|'. The file is UTF-8; each code point is one
// cell, and the symbol U+2400 (the "NUL" picture, shown as a small N over U) stands for the byte
// 00h, which has no printable form of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/asset_builder/diagnostics.h"

inline constexpr char32_t nul_symbol = 0x2400;

// More lines of rows and headers (those neither blank nor comments) than any block's source
// has (the largest, a sprite sheet, has 3200 rows): a source of millions of one-character lines
// is refused there rather than held in memory.
inline constexpr size_t max_framed_lines = size_t{1} << 16;

struct FramedRow {
  int line = 0;
  std::u32string cells;       // one code point a cell; the NUL symbol already turned into 0
  bool unterminated = false;  // no closing '|': already reported, its width means nothing
};

struct Section {
  int line = 0;
  std::string keyword;
  long number = -1;
  std::string label;  // what follows the number, trimmed; may be empty
  std::vector<FramedRow> rows;
};

struct FramedText {
  std::vector<FramedRow> rows_before_sections;
  std::vector<Section> sections;
  int last_line = 0;
};

// Splits a source into sections and rows. Reports lines that are neither blank, comment, header
// nor row, rows without a closing '|', and reads no further than max_framed_lines such lines.
FramedText read_framed_text(std::string_view bytes, Diagnostics& diagnostics);

// Writes cells back in the framed form, the NUL byte as its symbol.
std::string frame_row(std::u32string_view cells);
std::string to_utf8(std::u32string_view cells);
