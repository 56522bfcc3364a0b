#include "tools/asset_builder/framed_text.h"

#include <cstdlib>

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Decodes UTF-8; a byte that does not start or continue a valid sequence becomes U+DC00 + byte so
// that it can still be named in a message.
std::u32string decode_utf8(std::string_view text) {
  std::u32string cells;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    bool valid = length != 0 && i + length <= text.size();
    char32_t code = length == 1   ? lead
                    : length == 2 ? (lead & 0x1Fu)
                    : length == 3 ? (lead & 0x0Fu)
                                  : (lead & 0x07u);
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0u) == 0x80u;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (!valid) {
      cells.push_back(0xDC00u + lead);
      ++i;
      continue;
    }
    cells.push_back(code == nul_symbol ? 0 : code);
    i += length;
  }
  return cells;
}

}  // namespace

FramedText read_framed_text(std::string_view bytes, Diagnostics& diagnostics) {
  FramedText text;
  int line_number = 0;
  size_t lines_read = 0;  // neither blank nor comments
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    ++line_number;

    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    line.remove_prefix(first);
    if (line.empty() || line.front() == '#') continue;

    if (++lines_read > max_framed_lines) {
      diagnostics.error(line_number, "more than " + std::to_string(max_framed_lines) +
                                         " lines of rows and headers, more than any block's "
                                         "source has: the rest of the source is not read");
      break;
    }
    if (line.front() == '|') {
      FramedRow row;
      row.line = line_number;
      size_t closing = line.rfind('|');
      if (closing == 0) {
        diagnostics.error(line_number, "row has no closing '|'");
        row.unterminated = true;
        closing = line.size();
      }
      row.cells = decode_utf8(line.substr(1, closing - 1));
      if (text.sections.empty()) {
        text.rows_before_sections.push_back(std::move(row));
      } else {
        text.sections.back().rows.push_back(std::move(row));
      }
      continue;
    }

    // A header: keyword, number, optional label.
    Section section;
    section.line = line_number;
    size_t space = line.find_first_of(" \t");
    section.keyword = std::string(line.substr(0, space));
    std::string_view rest = space == std::string_view::npos ? "" : line.substr(space);
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 6 || (digits < rest.size() && !is_blank(rest[digits]))) {
      diagnostics.error(line_number,
                        "expected a header such as 'frame 0' or a row starting with "
                        "'|', found '" +
                            std::string(line) + "'");
      continue;
    }
    section.number = std::strtol(std::string(rest.substr(0, digits)).c_str(), nullptr, 10);
    rest.remove_prefix(digits);
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    section.label = std::string(rest);
    text.sections.push_back(std::move(section));
  }
  text.last_line = line_number;
  return text;
}

std::string to_utf8(std::u32string_view cells) {
  std::string out;
  for (char32_t code : cells) {
    if (code == 0) code = nul_symbol;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string frame_row(std::u32string_view cells) {
  std::string row(1, '|');
  row += to_utf8(cells);
  row += '|';
  return row;
}
