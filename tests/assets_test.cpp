// The asset bank as the program embeds it (layout, pointer tables, encodings, constant tables),
// and the asset builder refusing sources that do not fit their block.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/bank.h"
#include "tools/sauce/sauce.h"

namespace {

constexpr size_t panel_bytes = 474;
constexpr size_t glyph_rows = 9, wave_line_bytes = 199;

bool is_printable(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x7E;
}

// Whether a cell of the credits page lies in one of the areas the page keeps blank.
bool in_blank_area(size_t row, size_t column) {
  auto inside = [&](const PageArea& area) {
    return row >= area.top_row && row < area.top_row + area.height_rows &&
           column >= area.left_column && column < area.left_column + area.width_columns;
  };
  return std::any_of(std::begin(credits_blank_screens), std::end(credits_blank_screens), inside) ||
         std::any_of(std::begin(credits_sprite_windows), std::end(credits_sprite_windows), inside);
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST(AssetBankLayout, BlocksLieBackToBackWithZeroFiller) {
  // Panel 7 ends on byte 3791 of the logo panels, and the font starts right behind it.
  EXPECT_EQ(logo_panels_offset, 0u);
  EXPECT_EQ(logo_panels_size, 8 * panel_bytes);
  EXPECT_EQ(7 * panel_bytes + panel_bytes - 1, 3791u);
  EXPECT_EQ(big_font_offset, logo_panels_offset + 3792);
  EXPECT_EQ(big_font_offset % 16, 0u);
  EXPECT_EQ(wave_art_offset, big_font_offset + big_font_size);
  EXPECT_EQ(wave_art_size, 15 * wave_line_bytes);
  // The credits page starts on the first 16-byte boundary after the wave art.
  const size_t wave_end = wave_art_offset + wave_art_size;
  EXPECT_EQ(credits_page_offset, (wave_end + 15) / 16 * 16);
  EXPECT_EQ(sprite_sheet_a_offset, credits_page_offset + credits_page_size);
  // Frame 18 of sheet A ends on 0xE830, then 15 zero bytes fill the segment.
  EXPECT_EQ(sprite_sheet_a_offset + 18 * sprite_frame_size + sprite_frame_size - 1, 0xE830u);
  EXPECT_EQ(sprite_sheet_a_offset + sprite_sheet_a_size + 15, asset_bank_a_size);
  // Sheet B fills its segment: frame 159 ends on byte 63999.
  EXPECT_EQ(159 * sprite_frame_size + sprite_frame_size - 1, 63999u);
  EXPECT_EQ(sprite_sheet_b_size, asset_bank_b_size);
  EXPECT_EQ(music_track_size + 12, music_segment_size);

  for (size_t at = wave_end; at < credits_page_offset; ++at) EXPECT_EQ(asset_bank_a[at], 0) << at;
  for (size_t at = sprite_sheet_a_offset + sprite_sheet_a_size; at < asset_bank_a_size; ++at) {
    EXPECT_EQ(asset_bank_a[at], 0) << at;
  }
  for (size_t at = music_track_size; at < music_segment_size; ++at) {
    EXPECT_EQ(music_segment[at], 0) << at;
  }
  // The bytes on either side of each filler belong to their blocks: the last line feed of the
  // wave art, the first cell of the page, the last cell of sheet A.
  EXPECT_EQ(asset_bank_a[wave_end - 1], 0x0A);
  EXPECT_NE(asset_bank_a[credits_page_offset + 1], 0);  // attribute of cell 0
  EXPECT_NE(asset_bank_a[0xE830], 0);
  EXPECT_NE(asset_bank_b[63999], 0);
}

TEST(AssetBankLayout, SegmentsStartOn16ByteBoundaries) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(asset_bank_a) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(asset_bank_b) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(music_segment) % 16, 0u);
}

TEST(AssetBankLayout, CreditsTrailerIsEndOfFileMarkThenSauce) {
  EXPECT_EQ(credits_page[credits_page_cells_size], 0x1A);
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(credits_page + credits_page_cells_size + 1), 7),
      "SAUCE00");
  const uint8_t* sauce = credits_page + credits_page_cells_size + 1;
  const uint8_t* file_size = sauce + kSauceFileSize.offset;
  EXPECT_EQ(file_size[0] | file_size[1] << 8 | file_size[2] << 16 | file_size[3] << 24,
            credits_page_cells_size);
  EXPECT_EQ(sauce[kSauceDataType.offset], kSauceBinaryText);
  EXPECT_EQ(sauce[kSauceFileType.offset], credits_page_columns / 2);
}

// ---------------------------------------------------------------------------------------------
// Pointer tables

TEST(AssetBankTables, LogoPanelTablePointsAtEachPanel) {
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(logo_panel_table[k], logo_panels + panel_bytes * k);
}

TEST(AssetBankTables, GlyphTableAndWidths) {
  const uint8_t widths[30] = {19, 19, 19, 19, 19, 19, 19, 19, 15, 19, 19, 19, 25, 18, 19,
                              19, 19, 19, 20, 19, 19, 19, 25, 18, 19, 19, 7,  13, 16, 10};
  // Where each glyph starts in the font, as the scroller expects it.
  const size_t starts[30] = {0,    171,  342,  513,  684,  855,  1026, 1197, 1368, 1503,
                             1674, 1845, 2016, 2241, 2403, 2574, 2745, 2916, 3087, 3267,
                             3438, 3609, 3780, 4005, 4167, 4338, 4509, 4572, 4689, 4833};
  for (size_t g = 0; g < 30; ++g) {
    EXPECT_EQ(glyph_widths[g], widths[g]) << "glyph " << g;
    EXPECT_EQ(glyph_table[g], big_font + starts[g]) << "glyph " << g;
  }
  EXPECT_EQ(starts[29] + glyph_rows * widths[29], big_font_size);
}

TEST(AssetBankTables, AssetBlocksNameEveryBlock) {
  struct Expected {
    const char* file_name;
    const uint8_t* data;
    size_t size;
  };
  const Expected expected[7] = {
      {"logo_panels.bin", logo_panels, 3792},
      {"big_font.bin", big_font, 4923},
      {"wave_art.bin", wave_art, 2985},
      {"credits_page.bin", credits_page, 40129},
      {"sprite_sheet_a.bin", sprite_sheet_a, 7600},
      {"sprite_sheet_b.bin", sprite_sheet_b, 64000},
      {"music_track.bin", music_track, 24580},
  };
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_STREQ(asset_blocks[i].file_name, expected[i].file_name);
    EXPECT_EQ(asset_blocks[i].data, expected[i].data) << expected[i].file_name;
    EXPECT_EQ(asset_blocks[i].size, expected[i].size) << expected[i].file_name;
  }
}

// ---------------------------------------------------------------------------------------------
// Encodings of the embedded blocks

TEST(AssetBankEncoding, LogoPanelsArePrintableWithOneNulAtTheEndOfPanel0) {
  for (size_t i = 0; i < logo_panels_size; ++i) {
    if (i == panel_bytes - 1) {
      EXPECT_EQ(logo_panels[i], 0);
    } else {
      EXPECT_TRUE(is_printable(logo_panels[i])) << "byte " << i << " is " << int{logo_panels[i]};
    }
  }
}

TEST(AssetBankEncoding, BigFontUsesOnlyItsThreeCharacters) {
  for (size_t g = 0; g < 30; ++g) {
    const size_t cells = glyph_rows * glyph_widths[g];
    std::set<uint8_t> used(glyph_table[g], glyph_table[g] + cells);
    if (g == 29) {
      EXPECT_EQ(used, std::set<uint8_t>{0x5F}) << "the space glyph is background only";
    } else {
      for (uint8_t code : used) EXPECT_TRUE(code == 0x5F || code == 0x2F || code == 0x5C) << g;
      // Every letter and sign has strokes, not only background.
      EXPECT_GT(used.size(), 1u) << "glyph " << g;
    }
  }
}

TEST(AssetBankEncoding, WaveArtIsPrintableLinesWithLineFeeds) {
  for (size_t line = 0; line < 15; ++line) {
    for (size_t column = 0; column < 198; ++column) {
      EXPECT_TRUE(is_printable(wave_art[wave_line_bytes * line + column])) << line << "," << column;
    }
    EXPECT_EQ(wave_art[wave_line_bytes * line + 198], 0x0A) << "line " << line;
  }
}

TEST(AssetBankEncoding, SpriteSheetsArePrintableMostlySpaceAndFewCharacters) {
  for (auto [sheet, size] : {std::pair{sprite_sheet_a, sprite_sheet_a_size},
                             std::pair{sprite_sheet_b, sprite_sheet_b_size}}) {
    std::map<uint8_t, size_t> uses;
    for (size_t i = 0; i < size; ++i) {
      EXPECT_TRUE(is_printable(sheet[i])) << i;
      ++uses[sheet[i]];
    }
    EXPECT_LE(uses.size(), 19u);
    for (auto [code, count] : uses) {
      if (code != ' ') {
        EXPECT_LT(count, uses[' ']) << "character " << int{code};
      }
    }
  }
}

TEST(AssetBankEncoding, CreditsPageIsBlankAboveBelowAndUnderTheSprites) {
  for (size_t row = 0; row < credits_page_rows; ++row) {
    for (size_t column = 0; column < credits_page_columns; ++column) {
      if (!in_blank_area(row, column)) continue;
      const size_t at = (credits_page_columns * row + column) * 2;
      ASSERT_EQ(credits_page[at], ' ') << "row " << row << " column " << column;
      ASSERT_EQ(credits_page[at + 1], 0x07) << "row " << row << " column " << column;
    }
  }
}

TEST(AssetBankEncoding, MusicTrackHasNoZeroDivisor) {
  for (size_t entry = 0; entry < music_track_entries; ++entry) {
    EXPECT_NE(music_track[2 * entry] | music_track[2 * entry + 1] << 8, 0) << "entry " << entry;
  }
}

// ---------------------------------------------------------------------------------------------
// Constant tables

TEST(ConstantTables, FadePanningAndScrollText) {
  const uint8_t fade[15] = {0x00, 0x01, 0x03, 0x09, 0x0B, 0x0E, 0x0F, 0x0F,
                            0x0F, 0x0E, 0x0B, 0x09, 0x03, 0x01, 0x00};
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(fade_table[i], fade[i]) << i;
  const uint8_t pan[5] = {8, 1, 3, 5, 7};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(pan_sequence[i], pan[i]) << i;

  EXPECT_EQ(std::string(scroll_text, 33), "WE LOVE TALMORAK!! ...PARTY ON...");
  EXPECT_EQ(std::string(scroll_text + 33, 14), std::string(14, ' '));
  EXPECT_EQ(scroll_text[47], '\0');
  EXPECT_EQ(scroll_text_last, 47);
  EXPECT_EQ(fx_start_address, 0x2000);
}

TEST(ConstantTables, WaveTableSamplesAndExtremes) {
  const std::pair<int, int16_t> samples[] = {
      {0, 180},   {1, 182},   {2, 184},  {3, 187}, {64, 307}, {128, 360}, {144, 357},
      {192, 307}, {256, 180}, {320, 53}, {384, 0}, {448, 53}, {511, 178}};
  for (auto [i, value] : samples) EXPECT_EQ(wave_table[i], value) << "entry " << i;
  for (int i = 0; i < 512; ++i) {
    EXPECT_EQ(wave_table[i] == 360, i >= 122 && i <= 134) << "entry " << i;
    EXPECT_EQ(wave_table[i] == 0, i >= 378 && i <= 390) << "entry " << i;
  }
}

TEST(ConstantTables, WaveTableIsTheRoundedSine) {
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 512; ++i) {
    const double exact = 180.0 + 180.0 * std::sin(2.0 * pi * i / 512.0);
    EXPECT_EQ(wave_table[i], static_cast<int16_t>(std::lround(exact))) << "entry " << i;
    // No entry lies near a half, so the rounding cannot depend on the arithmetic.
    EXPECT_GT(std::abs(exact - std::floor(exact) - 0.5), 1e-3) << "entry " << i;
  }
}

// ---------------------------------------------------------------------------------------------
// The builder on bad sources

std::string builder_path() {
  return VGAINTRO_ASSET_BUILDER;
}

// 'text' for the shell. (Built by appending: GCC 12 warns falsely on "'" + std::string.)
std::string quoted(const std::string& text) {
  std::string out(1, '\'');
  out += text;
  out += '\'';
  return out;
}

struct BuilderRun {
  int status;
  std::string output;
};

// Runs "asset_builder check KIND PATH" from the top of the source tree, so that fixture paths in
// its messages read as they do in the repository.
BuilderRun check_source(const std::string& kind, const std::string& path) {
  const std::string command = "cd " + quoted(VGAINTRO_SOURCE_DIR) + " && " +
                              quoted(builder_path()) + " check " + kind + " " + quoted(path) +
                              " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "cannot run " + command};
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string temporary_file(const std::string& name, const std::string& bytes) {
  std::string path = ::testing::TempDir() + "vgaintro_assets_" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AssetBuilder, AcceptsTheArtSources) {
  for (const char* kind_and_file :
       {"logo-panels assets/art/logo_panels.txt", "big-font assets/art/big_font.txt",
        "wave-art assets/art/wave_art.txt"}) {
    const std::string kind_file = kind_and_file;
    const size_t space = kind_file.find(' ');
    const BuilderRun run = check_source(kind_file.substr(0, space), kind_file.substr(space + 1));
    EXPECT_EQ(run.status, 0) << kind_file << "\n" << run.output;
    EXPECT_EQ(run.output, "") << kind_file;
  }
}

// The embedded bytes are the builder's blocks, byte for byte: nothing is lost or altered on the
// way through the generated C++ source.
TEST(AssetBuilder, EmbeddedBlocksEqualTheCompiledSources) {
  const std::string art = std::string(VGAINTRO_SOURCE_DIR) + "/assets/art/";
  const std::string generated = std::string(VGAINTRO_BINARY_DIR) + "/assets/sources/";
  const std::pair<const char*, std::string> sources[7] = {
      {"logo-panels", art + "logo_panels.txt"},
      {"big-font", art + "big_font.txt"},
      {"wave-art", art + "wave_art.txt"},
      {"credits-page", generated + "credits_page.bin"},
      {"sprite-sheet-a", generated + "sprite_sheet_a.txt"},
      {"sprite-sheet-b", generated + "sprite_sheet_b.txt"},
      {"music-track", generated + "music_track.bin"},
  };
  for (size_t i = 0; i < 7; ++i) {
    const auto& [kind, source] = sources[i];
    const std::string out = ::testing::TempDir() + "vgaintro_assets_compiled_" + kind;
    const std::string command =
        quoted(builder_path()) + " compile " + kind + " " + quoted(source) + " " + quoted(out);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string compiled = read_text(out);
    ASSERT_EQ(compiled.size(), asset_blocks[i].size) << kind;
    const std::string embedded(reinterpret_cast<const char*>(asset_blocks[i].data),
                               asset_blocks[i].size);
    EXPECT_TRUE(compiled == embedded) << kind << " differs from its source";
  }
}

struct FixtureCase {
  const char* kind;
  const char* fixture;  // in tests/fixtures/assets
  const char* message;  // one of the lines the builder must print, after "path:"
};

const FixtureCase fixture_cases[] = {
    {"logo-panels", "logo_row_width.txt", "5: error: panel 0 row 2 is 78 columns wide, must be 79"},
    {"logo-panels", "logo_panel_rows.txt", "2: error: panel 0 has 5 rows, must have 6"},
    {"logo-panels", "logo_missing_nul.txt",
     "8: error: panel 0 row 5 column 78 is a space, must be NUL (\xE2\x90\x80): the last byte of "
     "panel 0 is 00h"},
    {"logo-panels", "logo_stray_nul.txt",
     "4: error: panel 0 row 1 column 3 is NUL (\xE2\x90\x80), must be printable ASCII (20h-7Eh); "
     "only the last cell of panel 0 is NUL"},
    {"logo-panels", "logo_tab.txt",
     "3: error: panel 0 row 0 column 10 is a tab (09h), must be printable ASCII (20h-7Eh); only "
     "the last cell of panel 0 is NUL"},
    {"logo-panels", "logo_not_ascii.txt",
     "4: error: panel 0 row 1 column 4 is U+00E9 (not ASCII), must be printable ASCII (20h-7Eh); "
     "only the last cell of panel 0 is NUL"},
    {"logo-panels", "logo_count.txt", "8: error: the logo holds 1 panel, must hold 8"},
    {"logo-panels", "logo_order.txt",
     "2: error: expected 'panel 0', found 'panel 1': panels are numbered from 0 in order"},
    {"logo-panels", "logo_no_closing_bar.txt", "3: error: row has no closing '|'"},
    {"logo-panels", "logo_stray_line.txt",
     "6: error: expected a header such as 'frame 0' or a row starting with '|', found 'art goes "
     "here'"},
    {"big-font", "font_row_width.txt",
     "6: error: glyph 0 (A) row 3 is 18 columns wide, must be 19"},
    {"big-font", "font_glyph_rows.txt", "2: error: glyph 0 (A) has 8 rows, must have 9"},
    {"big-font", "font_character.txt",
     "4: error: glyph 0 (A) row 1 column 4 is 'X', must be '_', '/' or '\\'"},
    {"big-font", "font_label.txt", "2: error: glyph 0 is labelled 'B', must be 'A'"},
    {"sprite-sheet-a", "sheet_frame_width.txt",
     "7: error: frame 0 row 4 is 21 columns wide, must be 20"},
    {"sprite-sheet-a", "sheet_frame_rows.txt", "2: error: frame 0 has 19 rows, must have 20"},
    {"sprite-sheet-a", "sheet_character.txt",
     "10: error: frame 0 row 7 column 6 is control byte 7Fh, must be printable ASCII (20h-7Eh)"},
    {"sprite-sheet-a", "sheet_count.txt", "22: error: the sheet holds 1 frame, must hold 19"},
    {"sprite-sheet-b", "sheet_count.txt", "22: error: the sheet holds 1 frame, must hold 160"},
    {"sprite-sheet-a", "sheet_order.txt",
     "23: error: expected 'frame 1', found 'frame 2': frames are numbered from 0 in order"},
    {"wave-art", "wave_line_width.txt", "3: error: art line 1 is 197 columns wide, must be 198"},
    {"wave-art", "wave_character.txt",
     "2: error: art line 0 column 100 is a tab (09h), must be printable ASCII (20h-7Eh)"},
    {"wave-art", "wave_header.txt",
     "2: error: unexpected 'frame' line: the wave art holds only its framed lines"},
    {"wave-art", "wave_too_many.txt", "17: error: the wave art holds 16 lines, must hold 15"},
};

TEST(AssetBuilder, RejectsEachBadFixtureWithItsMessage) {
  for (const FixtureCase& c : fixture_cases) {
    const std::string path = std::string("tests/fixtures/assets/") + c.fixture;
    const BuilderRun run = check_source(c.kind, path);
    EXPECT_EQ(run.status, 1) << path << "\n" << run.output;
    const std::string line = path + ":" + c.message + "\n";
    EXPECT_NE(run.output.find(line), std::string::npos)
        << c.kind << " " << path << "\nexpected: " << line << "printed:\n"
        << run.output;
  }
}

TEST(AssetBuilder, ReportsAnUnreadableSource) {
  const BuilderRun run = check_source("big-font", "tests/fixtures/assets/no_such_file.txt");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.output,
      "tests/fixtures/assets/no_such_file.txt: error: the big-font source cannot be read: No such "
      "file or directory\n");
}

// Sources whose fault only shows in a full-size file are made here from blank parts.

std::string framed(const std::string& cells) {
  return "|" + cells + "|\n";
}

std::string blank_font(size_t glyph_with_fault, size_t row, const std::string& faulty_row) {
  const char* labels[30] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                            "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
                            "U", "V", "W", "X", "Y", "Z", ".", "!", "?", "space"};
  std::string text;
  for (size_t g = 0; g < 30; ++g) {
    text += "glyph " + std::to_string(g) + " " + labels[g] + "\n";
    for (size_t r = 0; r < glyph_rows; ++r) {
      text += std::string(r, ' ') + framed(g == glyph_with_fault && r == row
                                               ? faulty_row
                                               : std::string(glyph_widths[g], '_'));
    }
  }
  return text;
}

// 19 frames; frame 0 row 0 is `first_row`, every other cell `fill`.
std::string sheet_a(char fill, const std::string& first_row) {
  std::string text;
  for (size_t f = 0; f < 19; ++f) {
    text += "frame " + std::to_string(f) + "\n";
    for (size_t r = 0; r < 20; ++r)
      text += framed(f == 0 && r == 0 ? first_row : std::string(20, fill));
  }
  return text;
}

TEST(AssetBuilder, RejectsFaultsOfWholeSources) {
  struct Case {
    const char* name;
    const char* kind;
    std::string source;
    std::string message;  // after "path"
  };
  std::string nine_panels;
  for (int p = 0; p < 9; ++p) {
    nine_panels += "panel " + std::to_string(p) + "\n";
    for (int r = 0; r < 6; ++r) {
      nine_panels +=
          framed(p == 0 && r == 5 ? std::string(78, ' ') + "\xE2\x90\x80" : std::string(79, ' '));
    }
  }
  const Case cases[] = {
      {"font_m_width", "big-font", blank_font(12, 3, std::string(24, '_')),
       // Glyph g's header is line 10 g + 1 and its row r line 10 g + 2 + r.
       ":125: error: glyph 12 (M) row 3 is 24 columns wide, must be 25"},
      {"font_space_stroke", "big-font", blank_font(29, 4, "___/______"),
       ":296: error: glyph 29 (space) row 4 column 3 is '/', must be '_': the space glyph is "
       "background only"},
      {"logo_nine_panels", "logo-panels", nine_panels,
       ":57: error: panel 8 is one too many: the logo holds 8 panels, panel 0 to 7"},
      {"sheet_mostly_ink", "sprite-sheet-a", sheet_a('#', std::string(20, ' ')),
       ": error: space must be the most frequent character of the sheet, but '#' appears 7580 "
       "times and space 20"},
      {"sheet_few_dots", "sprite-sheet-a", sheet_a(' ', std::string(20, '.')), ""},
      {"sheet_twenty_characters", "sprite-sheet-a", sheet_a(' ', " !\"#$%&'()*+,-./0123"),
       ": error: the sheet uses 20 distinct characters, at most 19 are allowed: ' ' '!' '\"' '#' "
       "'$' '%' '&' ''' '(' ')' '*' '+' ',' '-' '.' '/' '0' '1' '2' '3'"},
      {"sheet_nineteen_characters", "sprite-sheet-a", sheet_a(' ', " !\"#$%&'()*+,-./012 "), ""},
  };
  for (const Case& c : cases) {
    const std::string path = temporary_file(c.name, c.source);
    const BuilderRun run = check_source(c.kind, path);
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
      EXPECT_EQ(run.output, "") << c.name;
    } else {
      EXPECT_EQ(run.status, 1) << c.name;
      EXPECT_NE(run.output.find(path + c.message + "\n"), std::string::npos)
          << c.name << "\nexpected: " << path << c.message << "\nprinted:\n"
          << run.output;
    }
  }
}

// A valid credits page: blank where it must be, and ink on every other cell, so that the
// blank areas are checked to their exact edges.
std::string credits_page_source() {
  std::string page;
  for (size_t row = 0; row < credits_page_rows; ++row) {
    for (size_t column = 0; column < credits_page_columns; ++column) {
      const bool blank = in_blank_area(row, column);
      page += blank ? ' ' : '\xDB';
      page += blank ? '\x07' : '\x1E';
    }
  }
  page += '\x1A';
  const auto sauce = make_binary_text_sauce({"", "", "", "19960704"}, credits_page_cells_size,
                                            credits_page_columns);
  return page + std::string(sauce.begin(), sauce.end());
}

TEST(AssetBuilder, ChecksTheCreditsPage) {
  struct Case {
    const char* name;
    size_t at;  // byte to change, or npos to cut the file to `value` bytes
    int value;
    const char* message;  // after "path: error: "; empty when the page is valid
  };
  const size_t cut = std::string::npos;
  const size_t sauce = credits_page_cells_size + 1;
  // The byte of the character at `row`, `column`; its attribute's is the next.
  const auto cell_at = [](size_t row, size_t column) { return (80 * row + column) * 2; };
  const Case cases[] = {
      {"valid", 0, ' ', ""},
      {"short", cut, 40128,
       "is 40128 bytes, must be 40129 (250 rows of 80 cells, 1Ah and a 128-byte SAUCE record)"},
      {"long", cut, 40130,
       "is 40130 bytes, must be 40129 (250 rows of 80 cells, 1Ah and a 128-byte SAUCE record)"},
      {"no_eof_mark", 40000, 0,
       "byte 40000 is 00h, must be 1Ah (the end-of-file mark before the SAUCE record)"},
      {"id", sauce + kSauceId.offset + 4, 'X', "SAUCE record: ID is 'SAUCX', must be 'SAUCE'"},
      {"version", sauce + kSauceVersion.offset + 1, '1',
       "SAUCE record: Version is '01', must be '00'"},
      {"data_type", sauce + kSauceDataType.offset, 1,
       "SAUCE record: DataType is 1, must be 5 (BinaryText)"},
      {"file_type", sauce + kSauceFileType.offset, 80,
       "SAUCE record: FileType is 80, must be 40 (80 columns / 2)"},
      {"file_size", sauce + kSauceFileSize.offset + 2, 1,
       "SAUCE record: FileSize is 105536, must be 40000 (the cells before the end-of-file mark)"},
      {"comments", sauce + kSauceComments.offset, 2,
       "SAUCE record: Comments is 2, must be 0 (the record follows the end-of-file mark "
       "directly, with no comment block)"},
      {"top_character", cell_at(3, 10), 'A',
       "row 3 column 10 is 41h with attribute 07h, must be a space (20h) with attribute 07h: rows "
       "0-24, columns 0-79 are the blank screen before the credits (1 cell differs)"},
      {"bottom_attribute", cell_at(249, 79) + 1, 0x0F,
       "row 249 column 79 is 20h with attribute 0Fh, must be a space (20h) with attribute 07h: "
       "rows 223-249, columns 0-79 are the blank screen after the credits (1 cell differs)"},
      {"sprite_window_corner", cell_at(52, 46), '#',
       "row 52 column 46 is 23h with attribute 07h, must be a space (20h) with attribute 07h: "
       "rows 52-71, columns 46-65 are a sprite window (1 cell differs)"},
      {"sprite_window_last", cell_at(147, 61) + 1, 0x70,
       "row 147 column 61 is 20h with attribute 70h, must be a space (20h) with attribute 07h: "
       "rows 128-147, columns 42-61 are a sprite window (1 cell differs)"},
  };
  for (const Case& c : cases) {
    std::string page = credits_page_source();
    if (c.at == cut) {
      page.resize(static_cast<size_t>(c.value), ' ');
    } else {
      page[c.at] = static_cast<char>(c.value);
    }
    const std::string path = temporary_file(std::string("credits_") + c.name + ".bin", page);
    const BuilderRun run = check_source("credits-page", path);
    if (*c.message == '\0') {
      EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
      EXPECT_EQ(run.output, "") << c.name;
    } else {
      EXPECT_EQ(run.status, 1) << c.name;
      EXPECT_EQ(run.output, path + ": error: " + c.message + "\n") << c.name;
    }
  }
}

TEST(AssetBuilder, ChecksTheMusicTrack) {
  auto track = [](size_t entries, size_t zero_entry) {
    std::string bytes;
    for (size_t entry = 0; entry < entries; ++entry) {
      const uint16_t divisor = entry == zero_entry ? 0 : static_cast<uint16_t>(1 + entry * 5);
      bytes += static_cast<char>(divisor & 0xFF);
      bytes += static_cast<char>(divisor >> 8);
    }
    return bytes;
  };
  const size_t none = 99999;
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      // Entry 51 is 256: a zero low byte is not a zero entry.
      {"valid", track(music_track_entries, none), ""},
      {"short", track(music_track_entries - 1, none),
       "is 24578 bytes, must be 24580 (12290 16-bit timer divisors)"},
      {"odd", track(music_track_entries, none) + "x",
       "is 24581 bytes, must be 24580 (12290 16-bit timer divisors)"},
      {"first_zero", track(music_track_entries, 0),
       "entry 0 (byte 0) is 0, every entry must be a nonzero timer divisor (1 zero entry)"},
      {"last_zero", track(music_track_entries, music_track_entries - 1),
       "entry 12289 (byte 24578) is 0, every entry must be a nonzero timer divisor (1 zero "
       "entry)"},
  };
  for (const Case& c : cases) {
    const std::string path = temporary_file(std::string("music_") + c.name + ".bin", c.bytes);
    const BuilderRun run = check_source("music-track", path);
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
      EXPECT_EQ(run.output, "") << c.name;
    } else {
      EXPECT_EQ(run.status, 1) << c.name;
      EXPECT_EQ(run.output, path + ": error: " + c.message + "\n") << c.name;
    }
  }
}

TEST(AssetBuilder, BlankSourcesPassTheirOwnChecks) {
  for (const char* kind : {"logo-panels", "big-font", "wave-art", "credits-page", "sprite-sheet-a",
                           "sprite-sheet-b", "music-track"}) {
    const std::string path = ::testing::TempDir() + "vgaintro_assets_blank_" + kind;
    const std::string command = quoted(builder_path()) + " blank " + kind + " " + quoted(path);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const BuilderRun run = check_source(kind, path);
    EXPECT_EQ(run.status, 0) << kind << "\n" << run.output;
    EXPECT_FALSE(read_text(path).empty()) << kind;
  }
}

}  // namespace
