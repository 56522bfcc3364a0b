#include "tools/asset_builder/blocks.h"

#include <algorithm>
#include <array>
#include <map>

#include "assets/bank.h"
#include "tools/asset_builder/framed_text.h"
#include "tools/sauce/sauce.h"

namespace {

// Logo panels: 8 panels of 6 rows x 79 characters, shown in rows 9-14 of the 80x25 screen.
constexpr size_t panel_count = 8, panel_rows = 6, panel_columns = 79;
// Big font: 30 glyphs of 9 rows, widths from glyph_widths.
constexpr size_t glyph_count = 30, glyph_rows = 9, space_glyph = 29;
// Wave art: 15 lines of 198 characters, each stored with a line feed.
constexpr size_t wave_lines = 15, wave_columns = 198;
// Sprite sheets: the frames keep to a few shades.
constexpr size_t sheet_max_characters = 19;
// Credits page: the attribute of an empty cell, light grey on black.
constexpr uint8_t blank_attribute = 0x07;
// Music: a blank track holds one tone throughout.
constexpr uint16_t blank_divisor = 2711;  // 1193182 Hz / 2711 = 440 Hz

static_assert(panel_count * panel_rows * panel_columns == logo_panels_size);
static_assert(wave_lines * (wave_columns + 1) == wave_art_size);
static_assert(credits_page_cells_size + 1 + kSauceRecordBytes == credits_page_size);

bool is_printable(char32_t code) {
  return code >= 0x20 && code <= 0x7E;
}

std::string glyph_name(size_t glyph) {
  if (glyph < 26) return std::string(1, static_cast<char>('A' + glyph));
  static constexpr std::array<const char*, 4> others = {".", "!", "?", "space"};
  return others[glyph - 26];
}

// Checks that the sections run "keyword 0", "keyword 1", ... and that there are `expected` of
// them. `holder` names the whole in the count message ("the logo holds 7 panels").
void check_section_order(const FramedText& text, const std::string& keyword, size_t expected,
                         const std::string& holder, Diagnostics& diagnostics) {
  if (!text.rows_before_sections.empty()) {
    diagnostics.error(text.rows_before_sections.front().line,
                      "row before the first '" + keyword + " 0' line");
  }
  const auto name = [&](const Section& section) {
    return section.keyword + " " + std::to_string(section.number);
  };
  for (size_t i = 0; i < std::min(text.sections.size(), expected); ++i) {
    const Section& section = text.sections[i];
    const std::string wanted = keyword + " " + std::to_string(i);
    if (name(section) != wanted) {
      std::string message = "expected '" + wanted;
      message += "', found '" + name(section);
      message += "': " + keyword + "s are numbered from 0 in order";
      diagnostics.error(section.line, message);
    }
  }
  if (text.sections.size() > expected) {
    const Section& extra = text.sections[expected];
    diagnostics.error(extra.line, name(extra) + " is one too many: " + holder + " holds " +
                                      std::to_string(expected) + " " + keyword + "s, " + keyword +
                                      " 0 to " + std::to_string(expected - 1));
  }
  if (text.sections.size() < expected) {
    diagnostics.error(text.last_line, holder + " holds " + std::to_string(text.sections.size()) +
                                          " " + keyword + (text.sections.size() == 1 ? "" : "s") +
                                          ", must hold " + std::to_string(expected));
  }
}

// Checks a section's row count and each row's width; `what` names the section in messages
// ("panel 3", "glyph 12 (M)").
void check_rows(const Section& section, const std::string& what, size_t rows, size_t columns,
                Diagnostics& diagnostics) {
  if (section.rows.size() != rows) {
    diagnostics.error(section.line, what + " has " + std::to_string(section.rows.size()) +
                                        " rows, must have " + std::to_string(rows));
  }
  for (size_t r = 0; r < section.rows.size(); ++r) {
    const FramedRow& row = section.rows[r];
    if (!row.unterminated && row.cells.size() != columns) {
      diagnostics.error(row.line, what + " row " + std::to_string(r) + " is " +
                                      std::to_string(row.cells.size()) + " columns wide, must be " +
                                      std::to_string(columns));
    }
  }
}

// Reports the first cell of a row that the rule refuses.
template <typename Allowed>
void check_cells(const FramedRow& row, const std::string& where, const std::string& must,
                 Allowed allowed, Diagnostics& diagnostics) {
  for (size_t c = 0; c < row.cells.size(); ++c) {
    if (!allowed(row.cells[c], c)) {
      std::string message = where + " column " + std::to_string(c) + " is ";
      message += describe_character(row.cells[c]) + ", must be " + must;
      diagnostics.error(row.line, message);
      return;
    }
  }
}

void copy_row(const FramedRow& row, size_t columns, uint8_t* out) {
  for (size_t c = 0; c < columns && c < row.cells.size(); ++c) {
    out[c] = static_cast<uint8_t>(row.cells[c]);
  }
}

std::vector<uint8_t> compile_logo_panels(std::string_view source, Diagnostics& diagnostics) {
  std::vector<uint8_t> block(logo_panels_size, ' ');
  const FramedText text = read_framed_text(source, diagnostics);
  check_section_order(text, "panel", panel_count, "the logo", diagnostics);
  const size_t panels = std::min(text.sections.size(), panel_count);
  for (size_t p = 0; p < panels; ++p) {
    const Section& section = text.sections[p];
    const std::string what = "panel " + std::to_string(p);
    check_rows(section, what, panel_rows, panel_columns, diagnostics);
    for (size_t r = 0; r < section.rows.size() && r < panel_rows; ++r) {
      const FramedRow& row = section.rows[r];
      // The one NUL of the logo is the last byte of panel 0; it shows as an empty cell.
      const bool nul_row = p == 0 && r == panel_rows - 1;
      const std::string where = what + " row " + std::to_string(r);
      check_cells(
          row, where, "printable ASCII (20h-7Eh); only the last cell of panel 0 is NUL",
          [&](char32_t code, size_t column) {
            return is_printable(code) || (code == 0 && nul_row && column == panel_columns - 1);
          },
          diagnostics);
      if (nul_row && row.cells.size() == panel_columns && row.cells.back() != 0) {
        diagnostics.error(row.line, where + " column " + std::to_string(panel_columns - 1) +
                                        " is " + describe_character(row.cells.back()) +
                                        ", must be NUL (\xE2\x90\x80): the last byte of panel 0 "
                                        "is 00h");
      }
      copy_row(row, panel_columns, &block[(p * panel_rows + r) * panel_columns]);
    }
  }
  return block;
}

std::vector<uint8_t> compile_big_font(std::string_view source, Diagnostics& diagnostics) {
  std::vector<uint8_t> block(big_font_size, '_');
  const FramedText text = read_framed_text(source, diagnostics);
  check_section_order(text, "glyph", glyph_count, "the font", diagnostics);
  const size_t glyphs = std::min(text.sections.size(), glyph_count);
  size_t start = 0;
  for (size_t g = 0; g < glyphs; ++g) {
    const Section& section = text.sections[g];
    const size_t width = glyph_widths[g];
    const std::string what = "glyph " + std::to_string(g) + " (" + glyph_name(g) + ")";
    if (section.label != glyph_name(g)) {
      diagnostics.error(section.line, "glyph " + std::to_string(g) + " is labelled '" +
                                          section.label + "', must be '" + glyph_name(g) + "'");
    }
    check_rows(section, what, glyph_rows, width, diagnostics);
    for (size_t r = 0; r < section.rows.size() && r < glyph_rows; ++r) {
      const std::string where = what + " row " + std::to_string(r);
      if (g == space_glyph) {
        check_cells(
            section.rows[r], where, "'_': the space glyph is background only",
            [](char32_t code, size_t) { return code == '_'; }, diagnostics);
      } else {
        check_cells(
            section.rows[r], where, "'_', '/' or '\\'",
            [](char32_t code, size_t) { return code == '_' || code == '/' || code == '\\'; },
            diagnostics);
      }
      copy_row(section.rows[r], width, &block[start + r * width]);
    }
    start += glyph_rows * width;
  }
  return block;
}

std::vector<uint8_t> compile_wave_art(std::string_view source, Diagnostics& diagnostics) {
  std::vector<uint8_t> block(wave_art_size, ' ');
  const FramedText text = read_framed_text(source, diagnostics);
  for (const Section& section : text.sections) {
    diagnostics.error(section.line, "unexpected '" + section.keyword +
                                        "' line: the wave art holds only its framed lines");
  }
  std::vector<const FramedRow*> rows;
  for (const FramedRow& row : text.rows_before_sections) rows.push_back(&row);
  for (const Section& section : text.sections) {
    for (const FramedRow& row : section.rows) rows.push_back(&row);
  }
  if (rows.size() != wave_lines) {
    diagnostics.error(rows.size() > wave_lines ? rows[wave_lines]->line : text.last_line,
                      "the wave art holds " + std::to_string(rows.size()) + " line" +
                          (rows.size() == 1 ? "" : "s") + ", must hold " +
                          std::to_string(wave_lines));
  }
  for (size_t r = 0; r < rows.size() && r < wave_lines; ++r) {
    const FramedRow& row = *rows[r];
    const std::string where = "art line " + std::to_string(r);
    if (!row.unterminated && row.cells.size() != wave_columns) {
      diagnostics.error(row.line, where + " is " + std::to_string(row.cells.size()) +
                                      " columns wide, must be " + std::to_string(wave_columns));
    }
    check_cells(
        row, where, "printable ASCII (20h-7Eh)",
        [](char32_t code, size_t) { return is_printable(code); }, diagnostics);
    copy_row(row, wave_columns, &block[r * (wave_columns + 1)]);
    block[r * (wave_columns + 1) + wave_columns] = 0x0A;
  }
  return block;
}

std::vector<uint8_t> compile_sprite_sheet(std::string_view source, size_t frames,
                                          Diagnostics& diagnostics) {
  std::vector<uint8_t> block(frames * sprite_frame_size, ' ');
  const FramedText text = read_framed_text(source, diagnostics);
  check_section_order(text, "frame", frames, "the sheet", diagnostics);
  const size_t present = std::min(text.sections.size(), frames);
  std::map<char32_t, size_t> uses;
  for (size_t f = 0; f < present; ++f) {
    const Section& section = text.sections[f];
    const std::string what = "frame " + std::to_string(f);
    check_rows(section, what, sprite_frame_rows, sprite_frame_columns, diagnostics);
    for (size_t r = 0; r < section.rows.size() && r < sprite_frame_rows; ++r) {
      const FramedRow& row = section.rows[r];
      check_cells(
          row, what + " row " + std::to_string(r), "printable ASCII (20h-7Eh)",
          [](char32_t code, size_t) { return is_printable(code); }, diagnostics);
      for (char32_t code : row.cells) ++uses[code];
      copy_row(row, sprite_frame_columns, &block[f * sprite_frame_size + r * sprite_frame_columns]);
    }
  }
  // The sprites are drawn over the credits page cell by cell; a sheet stays light when most of
  // every frame is space, and its shading reads when it keeps to a small set of densities.
  const size_t spaces = uses.count(' ') != 0 ? uses[' '] : 0;
  for (const auto& [code, count] : uses) {
    if (code != ' ' && count >= spaces) {
      diagnostics.error("space must be the most frequent character of the sheet, but " +
                        describe_character(code) + " appears " + std::to_string(count) +
                        " times and space " + std::to_string(spaces));
      break;
    }
  }
  if (uses.size() > sheet_max_characters) {
    std::string list;
    for (const auto& [code, count] : uses) {
      list +=
          (list.empty() ? "" : " ") + (code == ' ' ? std::string("' '") : describe_character(code));
    }
    diagnostics.error("the sheet uses " + std::to_string(uses.size()) +
                      " distinct characters, at most " + std::to_string(sheet_max_characters) +
                      " are allowed: " + list);
  }
  return block;
}

uint32_t read_le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// FileType of BinaryText: the page's width in columns / 2.
constexpr uint8_t sauce_page_file_type = credits_page_columns / 2;

// Cells that must be blank: the screen above the page's first line and below its last, which
// scroll in at the start and the end, and the three windows the sprites are drawn into.
struct BlankArea {
  PageArea area;
  const char* what;
};
constexpr std::array<BlankArea, 5> credits_blank_areas = {{
    {credits_blank_screens[0], "the blank screen before the credits"},
    {credits_blank_screens[1], "the blank screen after the credits"},
    {credits_sprite_windows[0], "a sprite window"},
    {credits_sprite_windows[1], "a sprite window"},
    {credits_sprite_windows[2], "a sprite window"},
}};

std::vector<uint8_t> compile_credits_page(std::string_view source, Diagnostics& diagnostics) {
  std::vector<uint8_t> block(source.begin(), source.end());
  if (block.size() != credits_page_size) {
    diagnostics.error("is " + std::to_string(block.size()) + " bytes, must be " +
                      std::to_string(credits_page_size) + " (" + std::to_string(credits_page_rows) +
                      " rows of " + std::to_string(credits_page_columns) + " cells, 1Ah and a " +
                      std::to_string(kSauceRecordBytes) + "-byte SAUCE record)");
    return block;
  }
  if (block[credits_page_cells_size] != 0x1A) {
    diagnostics.error("byte " + std::to_string(credits_page_cells_size) + " is " +
                      hex_byte(block[credits_page_cells_size]) +
                      ", must be 1Ah (the end-of-file mark before the SAUCE record)");
  }
  const size_t sauce = credits_page_cells_size + 1;
  auto field_text = [&](SauceField field) {
    std::string text;
    for (size_t i = 0; i < field.length; ++i) {
      const uint8_t byte = block[sauce + field.offset + i];
      text += is_printable(byte) ? std::string(1, static_cast<char>(byte))
                                 : "\\x" + hex_byte(byte).substr(0, 2);
    }
    return text;
  };
  auto byte_field = [&](SauceField field) { return block[sauce + field.offset]; };
  if (field_text(kSauceId) != "SAUCE") {
    diagnostics.error("SAUCE record: ID is '" + field_text(kSauceId) + "', must be 'SAUCE'");
  }
  if (field_text(kSauceVersion) != "00") {
    diagnostics.error("SAUCE record: Version is '" + field_text(kSauceVersion) + "', must be '00'");
  }
  if (byte_field(kSauceDataType) != kSauceBinaryText) {
    diagnostics.error("SAUCE record: DataType is " + std::to_string(byte_field(kSauceDataType)) +
                      ", must be " + std::to_string(kSauceBinaryText) + " (BinaryText)");
  }
  if (byte_field(kSauceFileType) != sauce_page_file_type) {
    diagnostics.error("SAUCE record: FileType is " + std::to_string(byte_field(kSauceFileType)) +
                      ", must be " + std::to_string(sauce_page_file_type) + " (" +
                      std::to_string(credits_page_columns) + " columns / 2)");
  }
  const uint32_t file_size = read_le32(block, sauce + kSauceFileSize.offset);
  if (file_size != credits_page_cells_size) {
    diagnostics.error("SAUCE record: FileSize is " + std::to_string(file_size) + ", must be " +
                      std::to_string(credits_page_cells_size) +
                      " (the cells before the end-of-file mark)");
  }
  if (byte_field(kSauceComments) != 0) {
    diagnostics.error("SAUCE record: Comments is " + std::to_string(byte_field(kSauceComments)) +
                      ", must be 0 (the record follows the end-of-file mark directly, with no "
                      "comment block)");
  }
  for (const auto& [area, what] : credits_blank_areas) {
    const size_t last_row = area.top_row + area.height_rows - 1u;
    const size_t last_column = area.left_column + area.width_columns - 1u;
    size_t wrong = 0;
    std::string first;
    for (size_t row = area.top_row; row <= last_row; ++row) {
      for (size_t column = area.left_column; column <= last_column; ++column) {
        const size_t at = (row * credits_page_columns + column) * 2;
        if (block[at] == ' ' && block[at + 1] == blank_attribute) continue;
        if (wrong++ == 0) {
          first = "row " + std::to_string(row) + " column " + std::to_string(column) + " is " +
                  hex_byte(block[at]) + " with attribute " + hex_byte(block[at + 1]);
        }
      }
    }
    if (wrong != 0) {
      char range[80];
      std::snprintf(range, sizeof range, "rows %d-%zu, columns %d-%zu", area.top_row, last_row,
                    area.left_column, last_column);
      diagnostics.error(first + ", must be a space (20h) with attribute 07h: " + range + " are " +
                        what + " (" + std::to_string(wrong) +
                        (wrong == 1 ? " cell differs)" : " cells differ)"));
    }
  }
  return block;
}

std::vector<uint8_t> compile_music_track(std::string_view source, Diagnostics& diagnostics) {
  std::vector<uint8_t> block(source.begin(), source.end());
  if (block.size() != music_track_size) {
    diagnostics.error("is " + std::to_string(block.size()) + " bytes, must be " +
                      std::to_string(music_track_size) + " (" +
                      std::to_string(music_track_entries) + " 16-bit timer divisors)");
    return block;
  }
  size_t zeros = 0, first = 0;
  for (size_t entry = 0; entry < music_track_entries; ++entry) {
    if (block[2 * entry] == 0 && block[2 * entry + 1] == 0 && zeros++ == 0) first = entry;
  }
  if (zeros != 0) {
    diagnostics.error("entry " + std::to_string(first) + " (byte " + std::to_string(2 * first) +
                      ") is 0, every entry must be a nonzero timer divisor (" +
                      std::to_string(zeros) + " zero entr" + (zeros == 1 ? "y" : "ies") + ")");
  }
  return block;
}

std::string blank_framed(const char* title, const char* keyword, size_t sections, size_t rows,
                         size_t columns, char32_t fill) {
  std::string text = std::string("# ") + title + "\n";
  for (size_t s = 0; s < sections; ++s) {
    text += std::string("\n") + keyword + " " + std::to_string(s) + "\n";
    for (size_t r = 0; r < rows; ++r) text += frame_row(std::u32string(columns, fill)) + "\n";
  }
  return text;
}

}  // namespace

const std::vector<BlockInfo>& block_infos() {
  static const std::vector<BlockInfo> infos = {
      {BlockKind::logo, "logo-panels", "logo_panels.txt", "logo_panels.bin", logo_panels_size,
       true},
      {BlockKind::font, "big-font", "big_font.txt", "big_font.bin", big_font_size, true},
      {BlockKind::wave, "wave-art", "wave_art.txt", "wave_art.bin", wave_art_size, true},
      {BlockKind::credits, "credits-page", "credits_page.bin", "credits_page.bin",
       credits_page_size, false},
      {BlockKind::sheet_a, "sprite-sheet-a", "sprite_sheet_a.txt", "sprite_sheet_a.bin",
       sprite_sheet_a_size, false},
      {BlockKind::sheet_b, "sprite-sheet-b", "sprite_sheet_b.txt", "sprite_sheet_b.bin",
       sprite_sheet_b_size, false},
      {BlockKind::track, "music-track", "music_track.bin", "music_track.bin", music_track_size,
       false},
  };
  return infos;
}

const BlockInfo& block_info(BlockKind kind) {
  return block_infos()[static_cast<size_t>(kind)];
}

std::optional<BlockKind> block_kind_named(std::string_view name) {
  for (const BlockInfo& info : block_infos()) {
    if (name == info.name) return info.kind;
  }
  return std::nullopt;
}

std::vector<uint8_t> compile_block(BlockKind kind, std::string_view source,
                                   Diagnostics& diagnostics) {
  switch (kind) {
    case BlockKind::logo:
      return compile_logo_panels(source, diagnostics);
    case BlockKind::font:
      return compile_big_font(source, diagnostics);
    case BlockKind::wave:
      return compile_wave_art(source, diagnostics);
    case BlockKind::credits:
      return compile_credits_page(source, diagnostics);
    case BlockKind::sheet_a:
      return compile_sprite_sheet(source, sprite_sheet_a_frames, diagnostics);
    case BlockKind::sheet_b:
      return compile_sprite_sheet(source, sprite_sheet_b_frames, diagnostics);
    case BlockKind::track:
      return compile_music_track(source, diagnostics);
  }
  return {};
}

std::string blank_source(BlockKind kind) {
  switch (kind) {
    case BlockKind::logo: {
      std::string text = blank_framed("Blank logo panels: 8 panels of 6 rows x 79 characters.",
                                      "panel", panel_count, panel_rows, panel_columns, ' ');
      // The last cell of panel 0 is the NUL byte.
      const std::string last_row_of_panel_0 = frame_row(std::u32string(panel_columns, ' '));
      std::u32string with_nul(panel_columns, ' ');
      with_nul.back() = 0;
      const size_t panel_1 = text.find("panel 1");
      const size_t at = text.rfind(last_row_of_panel_0, panel_1);
      text.replace(at, last_row_of_panel_0.size(), frame_row(with_nul));
      return text;
    }
    case BlockKind::font: {
      std::string text = "# Blank big font: 30 glyphs of 9 rows, background only.\n";
      for (size_t g = 0; g < glyph_count; ++g) {
        text += "\nglyph " + std::to_string(g) + " " + glyph_name(g) + "\n";
        for (size_t r = 0; r < glyph_rows; ++r) {
          text += std::string(r, ' ') + frame_row(std::u32string(glyph_widths[g], '_')) + "\n";
        }
      }
      return text;
    }
    case BlockKind::wave: {
      std::string text = "# Blank wave art: 15 lines of 198 characters.\n";
      for (size_t r = 0; r < wave_lines; ++r) {
        text += frame_row(std::u32string(wave_columns, ' ')) + "\n";
      }
      return text;
    }
    case BlockKind::credits: {
      std::string page;
      for (size_t cell = 0; cell < credits_page_cells_size / 2; ++cell) {
        page += ' ';
        page += static_cast<char>(blank_attribute);
      }
      page += '\x1A';
      const auto sauce = make_binary_text_sauce({"", "", "", "20250101"}, credits_page_cells_size,
                                                credits_page_columns);
      return page + std::string(sauce.begin(), sauce.end());
    }
    case BlockKind::sheet_a:
    case BlockKind::sheet_b:
      return blank_framed(
          "Blank sprite sheet: frames of 20 x 20 characters.", "frame",
          kind == BlockKind::sheet_a ? sprite_sheet_a_frames : sprite_sheet_b_frames,
          sprite_frame_rows, sprite_frame_columns, ' ');
    case BlockKind::track: {
      std::string track;
      for (size_t entry = 0; entry < music_track_entries; ++entry) {
        track += static_cast<char>(blank_divisor & 0xFF);
        track += static_cast<char>(blank_divisor >> 8);
      }
      return track;
    }
  }
  return {};
}

std::string preview_scroll_text(const std::vector<uint8_t>& font, std::string_view text,
                                size_t strip_columns) {
  std::array<size_t, glyph_count> starts{};
  for (size_t g = 1; g < glyph_count; ++g)
    starts[g] = starts[g - 1] + glyph_rows * glyph_widths[g - 1];
  auto glyph_of = [](char ch) -> size_t {
    if (ch >= 'A' && ch <= 'Z') return static_cast<size_t>(ch - 'A');
    if (ch == '.') return 26;
    if (ch == '!') return 27;
    if (ch == '?') return 28;
    return space_glyph;
  };
  // Whole glyphs go into a strip while the strip, shear included, fits.
  std::string out;
  size_t next = 0;
  while (next < text.size()) {
    size_t end = next, width = 0;
    while (end < text.size() &&
           (end == next ||
            width + glyph_widths[glyph_of(text[end])] + glyph_rows - 1 <= strip_columns)) {
      width += glyph_widths[glyph_of(text[end])];
      ++end;
    }
    std::vector<std::string> band(glyph_rows, std::string(width + glyph_rows - 1, ' '));
    size_t x = 0;
    for (size_t i = next; i < end; ++i) {
      const size_t g = glyph_of(text[i]);
      const size_t w = glyph_widths[g];
      for (size_t j = 0; j < glyph_rows; ++j) {
        for (size_t k = 0; k < w; ++k)
          band[j][x + j + k] = static_cast<char>(font[starts[g] + k + w * j]);
      }
      x += w;
    }
    if (!out.empty()) out += "\n";
    for (const std::string& row : band) out += row + "\n";
    next = end;
  }
  return out;
}

std::string preview_wave_window(const std::vector<uint8_t>& art, int column_offset) {
  std::string out;
  for (size_t r = 0; r < wave_lines; ++r) {
    for (int j = 0; j < 80; ++j) {
      // In 64 bits: an offset near INT_MAX must not wrap into the art.
      const int64_t c = int64_t{column_offset} + j;
      out += c < 0 || c >= static_cast<int64_t>(wave_columns)
                 ? ' '
                 : static_cast<char>(art[r * (wave_columns + 1) + static_cast<size_t>(c)]);
    }
    out += "\n";
  }
  return out;
}
