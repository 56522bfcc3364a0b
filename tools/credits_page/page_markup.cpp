#include "tools/credits_page/page_markup.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "tools/credits_page/cp437.h"

namespace {

// The sixteen colours of the text attribute, by their usual names. A background takes only the
// first eight: attribute bit 7 is the blink bit, not a background intensity.
constexpr std::pair<std::string_view, uint8_t> kColourNames[] = {
    {"black", 0},     {"blue", 1},          {"green", 2},       {"cyan", 3},
    {"red", 4},       {"magenta", 5},       {"brown", 6},       {"lightgrey", 7},
    {"darkgrey", 8},  {"lightblue", 9},     {"lightgreen", 10}, {"lightcyan", 11},
    {"lightred", 12}, {"lightmagenta", 13}, {"yellow", 14},     {"white", 15},
};
constexpr uint8_t kBlinkBit = 0x80;

// Line-drawing characters by the weight of their four arms: 0 none, 1 single, 2 double.
struct LineArms {
  uint8_t up = 0, right = 0, down = 0, left = 0;
  bool operator==(const LineArms&) const = default;
};
struct LineGlyph {
  uint8_t code;
  LineArms arms;
};
constexpr LineGlyph kLineGlyphs[] = {
    {0xB3, {1, 0, 1, 0}}, {0xB4, {1, 0, 1, 1}}, {0xB5, {1, 0, 1, 2}}, {0xB6, {2, 0, 2, 1}},
    {0xB7, {0, 0, 2, 1}}, {0xB8, {0, 0, 1, 2}}, {0xB9, {2, 0, 2, 2}}, {0xBA, {2, 0, 2, 0}},
    {0xBB, {0, 0, 2, 2}}, {0xBC, {2, 0, 0, 2}}, {0xBD, {2, 0, 0, 1}}, {0xBE, {1, 0, 0, 2}},
    {0xBF, {0, 0, 1, 1}}, {0xC0, {1, 1, 0, 0}}, {0xC1, {1, 1, 0, 1}}, {0xC2, {0, 1, 1, 1}},
    {0xC3, {1, 1, 1, 0}}, {0xC4, {0, 1, 0, 1}}, {0xC5, {1, 1, 1, 1}}, {0xC6, {1, 2, 1, 0}},
    {0xC7, {2, 1, 2, 0}}, {0xC8, {2, 2, 0, 0}}, {0xC9, {0, 2, 2, 0}}, {0xCA, {2, 2, 0, 2}},
    {0xCB, {0, 2, 2, 2}}, {0xCC, {2, 2, 2, 0}}, {0xCD, {0, 2, 0, 2}}, {0xCE, {2, 2, 2, 2}},
    {0xCF, {1, 2, 0, 2}}, {0xD0, {2, 1, 0, 1}}, {0xD1, {0, 2, 1, 2}}, {0xD2, {0, 1, 2, 1}},
    {0xD3, {2, 1, 0, 0}}, {0xD4, {1, 2, 0, 0}}, {0xD5, {0, 2, 1, 0}}, {0xD6, {0, 1, 2, 0}},
    {0xD7, {2, 1, 2, 1}}, {0xD8, {1, 2, 1, 2}}, {0xD9, {1, 0, 0, 1}}, {0xDA, {0, 1, 1, 0}},
};

std::optional<LineArms> arms_of(uint8_t code) {
  for (const LineGlyph& glyph : kLineGlyphs)
    if (glyph.code == code) return glyph.arms;
  return std::nullopt;
}

std::optional<uint8_t> glyph_with(const LineArms& arms) {
  for (const LineGlyph& glyph : kLineGlyphs)
    if (glyph.arms == arms) return glyph.code;
  return std::nullopt;
}

// Lays a stroke over a line character already in the cell, so that crossing and touching lines
// become tees and crosses. The font has no glyph whose two vertical (or two horizontal) arms
// differ in weight; where the union would need one, the new stroke's weight wins on that axis.
uint8_t join_lines(uint8_t existing, const LineArms& stroke) {
  const std::optional<LineArms> old_arms = arms_of(existing);
  if (!old_arms) return *glyph_with(stroke);
  LineArms merged{
      stroke.up ? stroke.up : old_arms->up,
      stroke.right ? stroke.right : old_arms->right,
      stroke.down ? stroke.down : old_arms->down,
      stroke.left ? stroke.left : old_arms->left,
  };
  const uint8_t vertical = stroke.up ? stroke.up : stroke.down;
  if (vertical && merged.up && merged.down) merged.up = merged.down = vertical;
  const uint8_t horizontal = stroke.left ? stroke.left : stroke.right;
  if (horizontal && merged.left && merged.right) merged.left = merged.right = horizontal;
  if (const std::optional<uint8_t> code = glyph_with(merged)) return *code;
  return *glyph_with(stroke);
}

struct Token {
  std::string text;
  bool quoted = false;
};

class Compiler {
 public:
  Compiler(std::string_view markup, const std::string& file_name,
           const std::vector<BlankArea>& blank_areas)
      : file_name_(file_name), blank_areas_(blank_areas) {
    size_t start = 0;
    while (start <= markup.size()) {
      const size_t end = markup.find('\n', start);
      std::string_view line = markup.substr(
          start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.emplace_back(line);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }

  CreditsPage run() {
    page_.cells.fill(TextCell{});
    for (line_index_ = 0; line_index_ < lines_.size(); ++line_index_) {
      const std::vector<Token> tokens = tokenize(lines_[line_index_]);
      if (tokens.empty()) continue;
      directive(tokens);
    }
    line_index_ = 0;  // a missing field has no line of its own: report it at the top
    if (!has_title_) fail("the page has no 'title' (the SAUCE record needs one)");
    if (!has_author_) fail("the page has no 'author' (the SAUCE record needs one)");
    if (!has_group_) fail("the page has no 'group' (the SAUCE record needs one)");
    if (!has_date_) fail("the page has no 'date' (the SAUCE record needs one)");
    return page_;
  }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    throw MarkupError(file_name_ + ":" + std::to_string(line_index_ + 1) + ": error: " + message);
  }

  std::vector<Token> tokenize(std::string_view line) const {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == ' ') {
        ++i;
      } else if (c == '\t') {
        fail("tab character; use spaces");
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        Token token{"", true};
        ++i;
        for (;;) {
          if (i >= line.size()) fail("string has no closing '\"'");
          if (line[i] == '"') break;
          if (line[i] == '\\') {
            if (i + 1 >= line.size() || (line[i + 1] != '"' && line[i + 1] != '\\'))
              fail("unknown escape in string; only \\\" and \\\\ are allowed");
            ++i;
          }
          token.text.push_back(line[i]);
          ++i;
        }
        ++i;
        tokens.push_back(std::move(token));
      } else {
        Token token;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#' &&
               line[i] != '"')
          token.text.push_back(line[i++]);
        tokens.push_back(std::move(token));
      }
    }
    return tokens;
  }

  // --- Arguments -------------------------------------------------------------------------------

  void expect_count(const std::vector<Token>& tokens, size_t count, const char* usage) const {
    if (tokens.size() != count) fail(std::string("expected: ") + usage);
  }

  int number(const Token& token, const char* what) const {
    int value = 0;
    const char* first = token.text.data();
    const char* last = first + token.text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (token.quoted || token.text.empty() || error != std::errc() || end != last || value < 0)
      fail(std::string(what) + " must be a whole number, not '" + token.text + "'");
    return value;
  }

  std::u32string code_points(const Token& token) const {
    const std::optional<std::u32string> decoded = decode_utf8(token.text);
    if (!decoded) fail("text is not valid UTF-8");
    return *decoded;
  }

  uint8_t font_code(char32_t code_point) const {
    if (code_point == U'\t') fail("tab character; use spaces");
    const std::optional<uint8_t> code = cp437_from_unicode(code_point);
    if (!code) {
      // Built up by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "'" + string.
      std::string message(1, '\'');
      message += encode_utf8(code_point);
      message += "' is not in the VGA font (code page 437)";
      fail(message);
    }
    return *code;
  }

  uint8_t single_character(const Token& token) const {
    const std::u32string text = code_points(token);
    if (!token.quoted || text.size() != 1)
      fail("expected one character in quotes, not '" + token.text + "'");
    return font_code(text[0]);
  }

  uint8_t colour(const Token& token) const {
    if (token.text.size() == 4 && token.text.starts_with("0x")) {
      unsigned value = 0;
      const auto [end, error] =
          std::from_chars(token.text.data() + 2, token.text.data() + 4, value, 16);
      if (error == std::errc() && end == token.text.data() + 4) return static_cast<uint8_t>(value);
    }
    const auto found = colours_.find(token.text);
    if (token.quoted || found == colours_.end())
      fail("unknown colour '" + token.text + "'; define it with 'colour' first");
    return found->second;
  }

  std::string sauce_text(const Token& token, size_t max_chars, const char* field) const {
    if (!token.quoted) fail(std::string(field) + " must be a string in quotes");
    if (token.text.size() > max_chars)
      fail(std::string(field) + " is " + std::to_string(token.text.size()) +
           " characters long; the SAUCE record holds " + std::to_string(max_chars));
    for (char c : token.text)
      if (c < 0x20 || c > 0x7E) fail(std::string(field) + " must be printable ASCII");
    return token.text;
  }

  // --- Writing cells ---------------------------------------------------------------------------

  // In 64 bits: numbers of the markup go up to INT_MAX, and their sums must not overflow.
  void check_inside(int row, int column, int height, int width) const {
    if (height < 1 || width < 1) fail("the area is empty");
    const int64_t last_row = int64_t{row} + height - 1;
    const int64_t last_column = int64_t{column} + width - 1;
    if (last_row >= kPageRows)
      fail("reaches row " + std::to_string(last_row) + "; the page has rows 0 to " +
           std::to_string(kPageRows - 1));
    if (last_column >= kPageColumns)
      fail("reaches column " + std::to_string(last_column) + "; the page has columns 0 to " +
           std::to_string(kPageColumns - 1));
  }

  // The cell `down` rows and `across` columns from (row, column) of a block, which must be on
  // the page.
  std::pair<int, int> block_cell(const char* what, int row, int column, size_t down,
                                 size_t across) const {
    const int64_t r = int64_t{row} + static_cast<int64_t>(down);
    const int64_t c = int64_t{column} + static_cast<int64_t>(across);
    if (r >= kPageRows || c >= kPageColumns)
      fail(std::string(what) + " reaches row " + std::to_string(r) + ", column " +
           std::to_string(c) + ", outside the page");
    return {static_cast<int>(r), static_cast<int>(c)};
  }

  void put(int row, int column, TextCell cell) {
    if (row < 0 || row >= kPageRows || column < 0 || column >= kPageColumns)
      fail("writes outside the page at row " + std::to_string(row) + ", column " +
           std::to_string(column));
    if (cell != TextCell{}) {
      for (const BlankArea& area : blank_areas_) {
        if (row >= area.top_row && row < area.top_row + area.height_rows &&
            column >= area.left_column && column < area.left_column + area.width_columns)
          fail("writes row " + std::to_string(row) + ", column " + std::to_string(column) +
               ", inside " + area.name + " (rows " + std::to_string(area.top_row) + "-" +
               std::to_string(area.top_row + area.height_rows - 1) + ", columns " +
               std::to_string(area.left_column) + "-" +
               std::to_string(area.left_column + area.width_columns - 1) +
               "), which must stay blank");
      }
    }
    page_.at(row, column) = cell;
  }

  void put_character(int row, int column, uint8_t character, std::optional<uint8_t> attribute) {
    TextCell cell = page_.at(row, column);
    cell.character = character;
    if (attribute) cell.attribute = *attribute;
    put(row, column, cell);
  }

  void put_attribute(int row, int column, uint8_t attribute) {
    TextCell cell = page_.at(row, column);
    cell.attribute = attribute;
    put(row, column, cell);
  }

  void stroke(int row, int column, const LineArms& arms, uint8_t attribute) {
    put_character(row, column, join_lines(page_.at(row, column).character, arms), attribute);
  }

  // The end of a line that runs into another line stops there, making a tee rather than a
  // crossing; on an empty cell it is drawn whole.
  void stroke_end(int row, int column, const LineArms& whole, const LineArms& inward,
                  uint8_t attribute) {
    const bool meets_line = arms_of(page_.at(row, column).character).has_value();
    stroke(row, column, meets_line ? inward : whole, attribute);
  }

  uint8_t line_weight(const Token& token) const {
    if (token.text == "single") return 1;
    if (token.text == "double") return 2;
    fail("line style must be 'single' or 'double', not '" + token.text + "'");
  }

  // A free line's ends stop at lines they run into; a box side (`joined_ends`) always reaches on
  // to its corners.
  void draw_hline(int row, int column, int length, uint8_t weight, uint8_t attribute,
                  bool joined_ends = false) {
    const LineArms whole{0, weight, 0, weight};
    if (joined_ends) {
      for (int i = 0; i < length; ++i) stroke(row, column + i, whole, attribute);
      return;
    }
    for (int i = 1; i + 1 < length; ++i) stroke(row, column + i, whole, attribute);
    stroke_end(row, column, whole, {0, weight, 0, 0}, attribute);
    if (length > 1) stroke_end(row, column + length - 1, whole, {0, 0, 0, weight}, attribute);
  }

  void draw_vline(int row, int column, int length, uint8_t weight, uint8_t attribute,
                  bool joined_ends = false) {
    const LineArms whole{weight, 0, weight, 0};
    if (joined_ends) {
      for (int i = 0; i < length; ++i) stroke(row + i, column, whole, attribute);
      return;
    }
    for (int i = 1; i + 1 < length; ++i) stroke(row + i, column, whole, attribute);
    stroke_end(row, column, whole, {0, 0, weight, 0}, attribute);
    if (length > 1) stroke_end(row + length - 1, column, whole, {weight, 0, 0, 0}, attribute);
  }

  // --- Directives ------------------------------------------------------------------------------

  void directive(const std::vector<Token>& tokens) {
    const std::string& name = tokens[0].text;
    if (tokens[0].quoted) fail("a line must start with a directive, not a string");
    if (name == "title") {
      expect_count(tokens, 2, "title \"TEXT\"");
      page_.sauce.title = sauce_text(tokens[1], kSauceTitle.length, "title");
      has_title_ = true;
    } else if (name == "author") {
      expect_count(tokens, 2, "author \"TEXT\"");
      page_.sauce.author = sauce_text(tokens[1], kSauceAuthor.length, "author");
      has_author_ = true;
    } else if (name == "group") {
      expect_count(tokens, 2, "group \"TEXT\"");
      page_.sauce.group = sauce_text(tokens[1], kSauceGroup.length, "group");
      has_group_ = true;
    } else if (name == "date") {
      date(tokens);
    } else if (name == "colour") {
      define_colour(tokens);
    } else if (name == "key") {
      define_key(tokens);
    } else if (name == "fill") {
      fill(tokens);
    } else if (name == "text") {
      expect_count(tokens, 5, "text ROW COLUMN COLOUR \"TEXT\"");
      write_text(number(tokens[1], "row"), number(tokens[2], "column"), colour(tokens[3]),
                 tokens[4]);
    } else if (name == "centre") {
      centre(tokens);
    } else if (name == "hline" || name == "vline") {
      line(tokens);
    } else if (name == "box") {
      box(tokens);
    } else if (name == "shade") {
      shade(tokens);
    } else if (name == "art") {
      art(tokens);
    } else if (name == "paint") {
      paint(tokens);
    } else if (name == "end") {
      fail("'end' without an 'art' or 'paint' block");
    } else {
      fail("unknown directive '" + name + "'");
    }
  }

  void date(const std::vector<Token>& tokens) {
    expect_count(tokens, 2, "date CCYYMMDD");
    const std::string& text = tokens[1].text;
    const bool digits = text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
                          return c >= '0' && c <= '9';
                        });
    if (!digits) fail("date must be eight digits CCYYMMDD, not '" + text + "'");
    const int month = std::stoi(text.substr(4, 2));
    const int day = std::stoi(text.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31)
      fail("date '" + text + "' has no such month or day");
    page_.sauce.date = text;
    has_date_ = true;
  }

  void define_colour(const std::vector<Token>& tokens) {
    const char* usage = "colour NAME FOREGROUND [on BACKGROUND] [blink]";
    if (tokens.size() < 3) fail(std::string("expected: ") + usage);
    const std::string& name = tokens[1].text;
    if (tokens[1].quoted || name.starts_with("0x")) fail("a colour name is a plain word");
    if (colours_.contains(name)) fail("colour '" + name + "' is already defined");
    auto colour_number = [&](const Token& token) {
      for (const auto& [colour_name, value] : kColourNames)
        if (token.text == colour_name) return value;
      fail("unknown colour '" + token.text + "'; the colours are black, blue, green, cyan, red, " +
           "magenta, brown, lightgrey, darkgrey, lightblue, lightgreen, lightcyan, lightred, " +
           "lightmagenta, yellow and white");
    };
    uint8_t attribute = colour_number(tokens[2]);
    size_t next = 3;
    if (next < tokens.size() && tokens[next].text == "on") {
      if (next + 1 >= tokens.size()) fail(std::string("expected: ") + usage);
      const uint8_t background = colour_number(tokens[next + 1]);
      if (background > 7)
        fail("background '" + tokens[next + 1].text +
             "' is a bright colour; a background is one of the first eight (bit 7 is blink)");
      attribute = static_cast<uint8_t>(attribute | background << 4);
      next += 2;
    }
    if (next < tokens.size() && tokens[next].text == "blink") {
      attribute |= kBlinkBit;
      ++next;
    }
    if (next != tokens.size()) fail(std::string("expected: ") + usage);
    colours_[name] = attribute;
  }

  void define_key(const std::vector<Token>& tokens) {
    expect_count(tokens, 3, "key CHARACTER COLOUR");
    const std::string& key = tokens[1].text;
    if (tokens[1].quoted || key.size() != 1 || key[0] <= ' ' || key[0] > '~')
      fail("a paint key is one printable ASCII character other than space");
    keys_[key[0]] = colour(tokens[2]);
  }

  void fill(const std::vector<Token>& tokens) {
    expect_count(tokens, 7, "fill ROW COLUMN HEIGHT WIDTH \"CHARACTER\" COLOUR");
    const int row = number(tokens[1], "row"), column = number(tokens[2], "column");
    const int height = number(tokens[3], "height"), width = number(tokens[4], "width");
    const uint8_t character = single_character(tokens[5]);
    const uint8_t attribute = colour(tokens[6]);
    check_inside(row, column, height, width);
    for (int r = row; r < row + height; ++r)
      for (int c = column; c < column + width; ++c) put(r, c, {character, attribute});
  }

  void write_text(int row, int column, uint8_t attribute, const Token& token) {
    if (!token.quoted) fail("the text must be in quotes");
    const std::u32string text = code_points(token);
    if (text.empty()) fail("the text is empty");
    check_inside(row, column, 1, static_cast<int>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
      put(row, column + static_cast<int>(i), {font_code(text[i]), attribute});
  }

  void centre(const std::vector<Token>& tokens) {
    int row = 0, column = 0, width = kPageColumns;
    size_t colour_index = 2;
    if (tokens.size() == 4) {
      row = number(tokens[1], "row");
    } else if (tokens.size() == 6) {
      row = number(tokens[1], "row");
      column = number(tokens[2], "column");
      width = number(tokens[3], "width");
      colour_index = 4;
    } else {
      fail("expected: centre ROW [COLUMN WIDTH] COLOUR \"TEXT\"");
    }
    check_inside(row, column, 1, width);
    const Token& text = tokens[colour_index + 1];
    if (!text.quoted) fail("the text must be in quotes");
    const int length = static_cast<int>(code_points(text).size());
    if (length > width)
      fail("the text is " + std::to_string(length) + " characters, wider than its " +
           std::to_string(width) + " columns");
    write_text(row, column + (width - length) / 2, colour(tokens[colour_index]), text);
  }

  void line(const std::vector<Token>& tokens) {
    expect_count(tokens, 6, "hline|vline ROW COLUMN LENGTH single|double COLOUR");
    const int row = number(tokens[1], "row"), column = number(tokens[2], "column");
    const int length = number(tokens[3], "length");
    const uint8_t weight = line_weight(tokens[4]);
    const uint8_t attribute = colour(tokens[5]);
    if (tokens[0].text == "hline") {
      check_inside(row, column, 1, length);
      draw_hline(row, column, length, weight, attribute);
    } else {
      check_inside(row, column, length, 1);
      draw_vline(row, column, length, weight, attribute);
    }
  }

  void box(const std::vector<Token>& tokens) {
    expect_count(tokens, 7, "box ROW COLUMN HEIGHT WIDTH single|double|double-h|double-v COLOUR");
    const int row = number(tokens[1], "row"), column = number(tokens[2], "column");
    const int height = number(tokens[3], "height"), width = number(tokens[4], "width");
    const std::string& style = tokens[5].text;
    uint8_t horizontal = 0, vertical = 0;
    if (style == "single") horizontal = vertical = 1;
    if (style == "double") horizontal = vertical = 2;
    if (style == "double-h") horizontal = 2, vertical = 1;
    if (style == "double-v") horizontal = 1, vertical = 2;
    if (!horizontal) fail("box style must be single, double, double-h or double-v");
    const uint8_t attribute = colour(tokens[6]);
    check_inside(row, column, height, width);
    if (height < 2 || width < 2) fail("a box is at least 2 x 2 cells");
    const int bottom = row + height - 1, right = column + width - 1;
    stroke(row, column, {0, horizontal, vertical, 0}, attribute);
    stroke(row, right, {0, 0, vertical, horizontal}, attribute);
    stroke(bottom, column, {vertical, horizontal, 0, 0}, attribute);
    stroke(bottom, right, {vertical, 0, 0, horizontal}, attribute);
    draw_hline(row, column + 1, width - 2, horizontal, attribute, true);
    draw_hline(bottom, column + 1, width - 2, horizontal, attribute, true);
    draw_vline(row + 1, column, height - 2, vertical, attribute, true);
    draw_vline(row + 1, right, height - 2, vertical, attribute, true);
  }

  void shade(const std::vector<Token>& tokens) {
    if (tokens.size() < 7)
      fail("expected: shade ROW COLUMN HEIGHT WIDTH rows|columns COLOUR [COLOUR...]");
    const int row = number(tokens[1], "row"), column = number(tokens[2], "column");
    const int height = number(tokens[3], "height"), width = number(tokens[4], "width");
    const bool by_rows = tokens[5].text == "rows";
    if (!by_rows && tokens[5].text != "columns") fail("shade runs across 'rows' or 'columns'");
    std::vector<uint8_t> ramp;
    for (size_t i = 6; i < tokens.size(); ++i) ramp.push_back(colour(tokens[i]));
    check_inside(row, column, height, width);
    const int steps = by_rows ? height : width;
    if (static_cast<int>(ramp.size()) > steps)
      fail("more colours than " + std::string(by_rows ? "rows" : "columns") + " to shade");
    // Each colour takes an equal band, the way a gradient of n colours spreads over the area.
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        const int position = by_rows ? r : c;
        const size_t band =
            static_cast<size_t>(position) * ramp.size() / static_cast<size_t>(steps);
        put_attribute(row + r, column + c, ramp[band]);
      }
    }
  }

  // Collects the lines of an art or paint block, up to its 'end'.
  std::vector<std::string_view> block_lines(const char* kind) {
    const size_t opening = line_index_;
    std::vector<std::string_view> block;
    for (++line_index_; line_index_ < lines_.size(); ++line_index_) {
      std::string_view line = lines_[line_index_];
      std::string_view trimmed = line;
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
      while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
      if (trimmed == "end") return block;
      block.push_back(line);
    }
    line_index_ = opening;
    fail(std::string(kind) + " block has no 'end'");
  }

  void art(const std::vector<Token>& tokens) {
    std::vector<Token> args = tokens;
    // 'under' lays the art beneath what is there: it fills only cells that hold a space.
    const bool under = args.size() > 3 && args.back().text == "under" && !args.back().quoted;
    if (under) args.pop_back();
    if (args.size() != 3 && args.size() != 4) fail("expected: art ROW COLUMN [COLOUR] [under]");
    const int row = number(args[1], "row"), column = number(args[2], "column");
    std::optional<uint8_t> attribute;
    if (args.size() == 4) attribute = colour(args[3]);
    const size_t first_line = line_index_ + 1;
    const std::vector<std::string_view> block = block_lines("art");
    const size_t after_block = line_index_;
    for (size_t i = 0; i < block.size(); ++i) {
      line_index_ = first_line + i;
      const std::u32string text = code_points(Token{std::string(block[i]), true});
      for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == U' ') continue;  // spaces let what is below show through
        const uint8_t code = font_code(text[k]);
        const auto [r, c] = block_cell("art", row, column, i, k);
        if (under && page_.at(r, c).character != ' ') continue;
        put_character(r, c, code, attribute);
      }
    }
    line_index_ = after_block;
  }

  void paint(const std::vector<Token>& tokens) {
    expect_count(tokens, 3, "paint ROW COLUMN");
    const int row = number(tokens[1], "row"), column = number(tokens[2], "column");
    const size_t first_line = line_index_ + 1;
    const std::vector<std::string_view> block = block_lines("paint");
    const size_t after_block = line_index_;
    for (size_t i = 0; i < block.size(); ++i) {
      line_index_ = first_line + i;
      for (size_t k = 0; k < block[i].size(); ++k) {
        const char key = block[i][k];
        if (key == ' ') continue;  // a space keeps the cell's colour
        const auto found = keys_.find(key);
        if (found == keys_.end())
          fail(std::string("paint key '") + key + "' has no colour; define it with 'key'");
        const auto [r, c] = block_cell("paint", row, column, i, k);
        put_attribute(r, c, found->second);
      }
    }
    line_index_ = after_block;
  }

  std::string file_name_;
  const std::vector<BlankArea>& blank_areas_;
  std::vector<std::string_view> lines_;
  size_t line_index_ = 0;
  CreditsPage page_{};
  std::map<std::string, uint8_t> colours_;
  std::map<char, uint8_t> keys_;
  bool has_title_ = false, has_author_ = false, has_group_ = false, has_date_ = false;
};

}  // namespace

CreditsPage compile_page_markup(std::string_view markup, const std::string& file_name,
                                const std::vector<BlankArea>& blank_areas) {
  return Compiler(markup, file_name, blank_areas).run();
}

std::vector<uint8_t> encode_binary_text(const CreditsPage& page) {
  std::vector<uint8_t> bytes;
  bytes.reserve(credits_page_size);
  for (const TextCell& cell : page.cells) {
    bytes.push_back(cell.character);
    bytes.push_back(cell.attribute);
  }
  bytes.push_back(0x1A);  // end-of-file mark: DOS TYPE stops here, before the record
  const auto record = make_binary_text_sauce(
      page.sauce, static_cast<uint32_t>(credits_page_cells_size), kPageColumns);
  bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}
