// embed_font: a console font's glyphs become the character generator only when the font's own
// Unicode table agrees with the code page the program shows them as (font_unicode).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/font.h"

namespace {

using UnicodeTable = std::vector<std::vector<uint16_t>>;  // each glyph's entries, in order

// The table of Debian's console font in the ways that matter here: glyph 00h shows a space of
// its own, 10h and 11h list the larger triangles before the code page's pointers, and FEh lists
// the end-of-proof square before the black square.
UnicodeTable console_like_table() {
  UnicodeTable table(256);
  for (size_t g = 0; g < 256; ++g) table[g] = {static_cast<uint16_t>(font_unicode[g])};
  table[0x00] = {0x2008};
  table[0x10] = {0x25B6, 0x25BA};
  table[0x11] = {0x25C0, 0x25C4};
  table[0xFE] = {0x220E, 0x25A0};
  return table;
}

// A PSF1 font with a Unicode table, written plain (embed_font reads gzip or plain files): every
// scan line of glyph g is the byte g.
std::string psf_font(const UnicodeTable& table) {
  std::string bytes = {'\x36', '\x04', '\x02', '\x10'};
  for (size_t g = 0; g < 256; ++g) bytes += std::string(16, static_cast<char>(g));
  auto put = [&bytes](uint16_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
  };
  for (const std::vector<uint16_t>& entries : table) {
    for (uint16_t value : entries) put(value);
    put(0xFFFF);
  }
  return bytes;
}

struct EmbedRun {
  int status;
  std::string errors;
  bool wrote_source;
  std::string source;
};

EmbedRun embed(const std::string& name, const std::string& font) {
  const std::string folder =
      ::testing::TempDir() + "vgaintro_embed_font_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string font_path = folder + "/" + name + ".psf";
  const std::string source_path = folder + "/" + name + ".cpp";
  std::ofstream(font_path, std::ios::binary) << font;
  const std::string command =
      std::string(VGAINTRO_EMBED_FONT) + " " + font_path + " " + source_path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  EmbedRun run{-1, "", false, ""};
  if (pipe == nullptr) return run;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.errors.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.wrote_source = std::filesystem::exists(source_path);
  std::ifstream in(source_path);
  std::ostringstream text;
  text << in.rdbuf();
  run.source = text.str();
  std::filesystem::remove_all(folder);
  return run;
}

TEST(EmbedFont, EmbedsTheGlyphsOfAFontThatShowsCodePage437) {
  UnicodeTable table = console_like_table();
  table[0xE1].push_back(0x03B2);  // beta beside sharp s: another look is fine
  table[0x41].insert(table[0x41].end(), {0xFFFE, 0x0041, 0x030A});  // a sequence after the list
  const EmbedRun run = embed("agrees", psf_font(table));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  // One glyph a line after the array's opening: glyph 41h's 16 scan lines, each 41h.
  std::istringstream lines(run.source);
  std::string line;
  while (std::getline(lines, line) && line != "const uint8_t font_8x16[256 * 16] = {") {
  }
  for (int g = 0; g <= 0x41; ++g) std::getline(lines, line);
  std::string glyph_41;
  for (int row = 0; row < 16; ++row) glyph_41 += "65,";
  EXPECT_EQ(line, glyph_41);
}

TEST(EmbedFont, RefusesAFontThatDisagreesAndWritesNothing) {
  struct Case {
    const char* name;
    UnicodeTable table;
    std::string message;  // after "PATH: error: "; empty: the file is no PSF1 font at all
  };
  UnicodeTable only_first_triangle = console_like_table();
  only_first_triangle[0x10] = {0x25B6};
  UnicodeTable square_in_a_sequence = console_like_table();
  square_in_a_sequence[0xFE] = {0x220E, 0xFFFE, 0x25A0};
  UnicodeTable swapped = console_like_table();
  std::swap(swapped[0xB0], swapped[0xB1]);
  const Case cases[] = {
      {"only_first_triangle", only_first_triangle,
       "glyph 10h does not show U+25BA, its code page 437 character\n"},
      {"square_in_a_sequence", square_in_a_sequence,
       "glyph FEh does not show U+25A0, its code page 437 character\n"},
      {"swapped_shades", swapped, "glyph B0h does not show U+2591, its code page 437 character\n"},
      {"not_a_font", {}, ""},
  };
  for (const Case& c : cases) {
    const std::string font = c.table.empty() ? std::string("not a font") : psf_font(c.table);
    const EmbedRun run = embed(c.name, font);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_FALSE(run.wrote_source) << c.name;
    const std::string expected =
        c.message.empty() ? "not a 256-glyph 8x16 PSF1 font with a Unicode table\n" : c.message;
    EXPECT_NE(run.errors.find("error: " + expected), std::string::npos)
        << c.name << "\nexpected: " << expected << "printed:\n"
        << run.errors;
  }
}

}  // namespace
