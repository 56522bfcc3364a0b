// The credits page markup: a small text format that describes an 80 x 250 page of VGA text cells
// (boxes, lines, text, free-hand art and its colours) and compiles to BinaryText, the raw
// character and attribute pairs of text memory followed by a SAUCE record.
// assets/credits/README.md, beside the page's markup, describes the format.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "assets/bank.h"
#include "tools/sauce/sauce.h"

inline constexpr int kPageColumns = static_cast<int>(credits_page_columns);
inline constexpr int kPageRows = static_cast<int>(credits_page_rows);

// Attribute 07h: light grey on black, the colour of an empty text screen.
inline constexpr uint8_t kPlainAttribute = 0x07;

struct TextCell {
  uint8_t character = ' ';
  uint8_t attribute = kPlainAttribute;
  bool operator==(const TextCell&) const = default;
};

// A rectangle of the page that must keep spaces in attribute 07h, because something else is
// drawn there at run time or the scroll starts or ends on it.
struct BlankArea {
  int top_row;
  int left_column;
  int height_rows;
  int width_columns;
  std::string name;  // for messages: "sprite 0's window"
};

struct CreditsPage {
  std::array<TextCell, credits_page_columns * credits_page_rows> cells;
  SauceFields sauce;

  TextCell& at(int row, int column) {
    return cells[static_cast<size_t>(row) * credits_page_columns + static_cast<size_t>(column)];
  }
  const TextCell& at(int row, int column) const {
    return cells[static_cast<size_t>(row) * credits_page_columns + static_cast<size_t>(column)];
  }
};

// Thrown for markup that does not describe a valid page; what() is "file:line: error: ...".
class MarkupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compiles markup text; `file_name` only labels the messages. Every write into one of
// `blank_areas` other than a space in attribute 07h is an error.
CreditsPage compile_page_markup(std::string_view markup, const std::string& file_name,
                                const std::vector<BlankArea>& blank_areas);

// The page as a BinaryText file: 40000 bytes of cells, 1Ah, the SAUCE record.
std::vector<uint8_t> encode_binary_text(const CreditsPage& page);
