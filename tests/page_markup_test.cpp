#include "tools/credits_page/page_markup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/font.h"
#include "tools/credits_page/cp437.h"
#include "tools/credits_page/scene_layout.h"

namespace {

const std::string kHeader =
    "title \"t\"\nauthor \"a\"\ngroup \"g\"\ndate 19941119\n"
    "colour hi yellow on blue\ncolour lo darkgrey\n";
constexpr int kHeaderLines = 6;

CreditsPage compile(const std::string& body, const std::vector<BlankArea>& blank = {}) {
  return compile_page_markup(kHeader + body, "page.txt", blank);
}

std::string error_of(const std::string& markup, const std::vector<BlankArea>& blank = {}) {
  try {
    compile_page_markup(markup, "page.txt", blank);
  } catch (const MarkupError& error) {
    return error.what();
  }
  return "no error";
}

uint8_t code_at(const CreditsPage& page, int row, int column) {
  return page.at(row, column).character;
}

TEST(Cp437, EveryFontCodeRoundTripsThroughUnicode) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(cp437_from_unicode(font_unicode[static_cast<size_t>(code)]), code) << "code " << code;
  }
  EXPECT_EQ(cp437_from_unicode(U'β'), 0xE1);  // a look-alike
  EXPECT_EQ(cp437_from_unicode(U'€'), std::nullopt);
  EXPECT_EQ(cp437_from_unicode(U'\0'), std::nullopt);
}

TEST(Cp437, Utf8DecodingRejectsBrokenSequences) {
  EXPECT_EQ(decode_utf8("a\xE2\x95\x90z"), std::u32string(U"a═z"));
  for (const char* broken : {"\xE2\x95", "\xC0\xAF", "\xED\xA0\x80", "\x80", "\xF8\x88\x80\x80"})
    EXPECT_EQ(decode_utf8(broken), std::nullopt) << broken;
}

TEST(PageMarkup, TextFillAndCentreWriteCharactersAndColours) {
  const CreditsPage page = compile(
      "fill 30 0 2 3 \"░\" lo\n"
      "text 30 1 hi \"A═\"\n"
      "centre 40 hi \"abcd\"\n"
      "centre 41 10 6 0x4F \"xy\"\n");
  EXPECT_EQ(page.at(30, 0), (TextCell{0xB0, 0x08}));
  EXPECT_EQ(page.at(30, 1), (TextCell{'A', 0x1E}));
  EXPECT_EQ(page.at(30, 2), (TextCell{0xCD, 0x1E}));
  EXPECT_EQ(page.at(31, 2), (TextCell{0xB0, 0x08}));
  EXPECT_EQ(page.at(40, 38), (TextCell{'a', 0x1E}));
  EXPECT_EQ(page.at(41, 12), (TextCell{'x', 0x4F}));
  EXPECT_EQ(page.at(29, 0), TextCell{});
}

TEST(PageMarkup, LinesJoinIntoTeesAndCrossings) {
  const CreditsPage page = compile(
      "box 30 10 5 9 double lo\n"
      "vline 30 14 5 double lo\n"
      "hline 32 10 9 single lo\n"
      "vline 30 12 5 single lo\n"
      "hline 36 0 20 single lo\n"
      "vline 35 5 3 double lo\n");
  EXPECT_EQ(code_at(page, 30, 10), 0xC9);  // ╔
  EXPECT_EQ(code_at(page, 34, 18), 0xBC);  // ╝
  EXPECT_EQ(code_at(page, 30, 14), 0xCB);  // ╦ the double divider ends on the top
  EXPECT_EQ(code_at(page, 34, 14), 0xCA);  // ╩ and on the bottom
  EXPECT_EQ(code_at(page, 32, 10), 0xC7);  // ╟ a single rule ends on a double side
  EXPECT_EQ(code_at(page, 32, 18), 0xB6);  // ╢
  EXPECT_EQ(code_at(page, 32, 14), 0xD7);  // ╫ single across double
  EXPECT_EQ(code_at(page, 30, 12), 0xD1);  // ╤ single drop from a double top
  EXPECT_EQ(code_at(page, 32, 12), 0xC5);  // ┼
  EXPECT_EQ(code_at(page, 34, 12), 0xCF);  // ╧
  EXPECT_EQ(code_at(page, 35, 5), 0xBA);   // ║ a free end on an empty cell is drawn whole
  EXPECT_EQ(code_at(page, 36, 5), 0xD7);   // ╫
}

TEST(PageMarkup, ArtSpacesShowThroughAndUnderKeepsWhatIsThere) {
  const CreditsPage page = compile(
      "text 30 0 hi \"xxxx\"\n"
      "art 30 0 lo\n"
      "█ █\n"
      "end\n"
      "art 30 0 lo under\n"
      "▓▓▓▓▓\n"
      "end\n");
  EXPECT_EQ(page.at(30, 0), (TextCell{0xDB, 0x08}));
  EXPECT_EQ(page.at(30, 1), (TextCell{'x', 0x1E}));
  EXPECT_EQ(page.at(30, 2), (TextCell{0xDB, 0x08}));
  EXPECT_EQ(page.at(30, 4), (TextCell{0xB2, 0x08}));
}

TEST(PageMarkup, ShadeAndPaintSetColoursOnly) {
  const CreditsPage page = compile(
      "text 30 0 lo \"abc\"\n"
      "text 31 0 lo \"abc\"\n"
      "shade 30 0 2 3 columns hi 0x04 0x02\n"
      "key R 0x0C\n"
      "paint 31 1\n"
      "R R\n"
      "end\n");
  EXPECT_EQ(page.at(30, 0), (TextCell{'a', 0x1E}));
  EXPECT_EQ(page.at(30, 1), (TextCell{'b', 0x04}));
  EXPECT_EQ(page.at(31, 1), (TextCell{'b', 0x0C}));
  EXPECT_EQ(page.at(31, 2), (TextCell{'c', 0x02}));
  EXPECT_EQ(page.at(31, 3), (TextCell{' ', 0x0C}));
}

TEST(PageMarkup, BadMarkupFailsWithFileAndLine) {
  const std::vector<BlankArea> window = {{50, 40, 4, 4, "the window"}};
  struct Case {
    std::string markup;
    std::string expected;
  };
  const int body = kHeaderLines + 1;  // line number of the first line after the header
  const Case cases[] = {
      {kHeader + "frobnicate 1 2\n", ":" + std::to_string(body) + ": error: unknown directive"},
      {kHeader + "text 30 0 mauve \"x\"\n", "unknown colour 'mauve'"},
      {kHeader + "colour x white on yellow\n", "bright colour"},
      {kHeader + "text 30 78 hi \"abc\"\n", "reaches column 80"},
      {kHeader + "fill 248 0 3 1 \" \" hi\n", "reaches row 250"},
      // Numbers up to INT_MAX: the range checks must not overflow.
      {kHeader + "fill 2147483647 0 1 1 \"x\" hi\n", "reaches row 2147483647"},
      {kHeader + "fill 0 2147483647 1 1 \"x\" hi\n", "reaches column 2147483647"},
      {kHeader + "fill 1 0 2147483647 1 \"x\" hi\n", "reaches row 2147483647"},
      {kHeader + "hline 0 1 2147483647 single hi\n", "reaches column 2147483647"},
      {kHeader + "box 2147483647 2147483647 3 3 single hi\n", "reaches row 2147483649"},
      {kHeader + "shade 0 2147483647 1 2 columns hi lo\n", "reaches column 2147483648"},
      {kHeader + "art 2147483647 0\nxx\nx\nend\n", "art reaches row 2147483647"},
      {kHeader + "art 0 2147483647\n xx\nend\n", "art reaches row 0, column 2147483648"},
      {kHeader + "key k hi\npaint 2147483647 2147483647\nk\nend\n",
       "paint reaches row 2147483647, column 2147483647"},
      {kHeader + "\ntext 51 38 hi \"abc\"\n",
       ":" + std::to_string(body + 1) + ": error: writes row 51, column 40, inside the window"},
      {kHeader + "shade 49 40 2 1 rows hi\n", "inside the window"},
      {kHeader + "art 30 0\n██\n", ":" + std::to_string(body) + ": error: art block has no 'end'"},
      {kHeader + "art 30 0\n█\n€\nend\n",
       ":" + std::to_string(body + 2) + ": error: '€' is not in the VGA font"},
      {kHeader + "paint 30 0\nZ\nend\n", "paint key 'Z' has no colour"},
      {kHeader + "text 30 0 hi \"a\tb\"\n", "tab character"},
      {kHeader + "text 30 0 hi \"abc\n", "no closing"},
      {kHeader + "box 30 0 1 5 single hi\n", "at least 2 x 2"},
      {kHeader + "box 30 0 3 5 dotted hi\n", "box style"},
      {kHeader + "text 30 x hi \"a\"\n", "column must be a whole number"},
      {kHeader + "end\n", "'end' without"},
      {"author \"a\"\ngroup \"g\"\ndate 19941119\n", ":1: error: the page has no 'title'"},
      {"title \"" + std::string(36, 'x') + "\"\n", ":1: error: title is 36 characters long"},
      {"date 19941319\n", "no such month"},
  };
  for (const Case& c : cases) {
    const std::string message = error_of(c.markup, window);
    EXPECT_TRUE(message.starts_with("page.txt:")) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << "markup:\n"
                                                           << c.markup << "\nmessage: " << message;
  }
}

TEST(PageMarkup, BlankAreasAcceptPlainSpaces) {
  const std::vector<BlankArea> window = {{50, 40, 4, 4, "the window"}};
  EXPECT_NO_THROW(compile("fill 50 40 4 4 \" \" 0x07\nbox 49 39 6 6 double hi\n", window));
}

TEST(BinaryText, PageIsCellsThenEndMarkThenSauceRecord) {
  CreditsPage page = compile("text 0 0 hi \"Z\"\n");
  page.sauce = {"The Title", "An Author", "A Group", "19941119"};
  const std::vector<uint8_t> bytes = encode_binary_text(page);
  ASSERT_EQ(bytes.size(), credits_page_size);
  EXPECT_EQ(bytes[0], 'Z');
  EXPECT_EQ(bytes[1], 0x1E);
  EXPECT_EQ(bytes[2], ' ');
  EXPECT_EQ(bytes[3], 0x07);
  EXPECT_EQ(bytes[credits_page_cells_size], 0x1A);
  const std::string record(bytes.begin() + credits_page_cells_size + 1, bytes.end());
  ASSERT_EQ(record.size(), kSauceRecordBytes);
  auto field = [&](SauceField f) { return record.substr(f.offset, f.length); };
  EXPECT_EQ(field(kSauceId) + field(kSauceVersion), "SAUCE00");
  EXPECT_EQ(field(kSauceTitle), "The Title" + std::string(26, ' '));
  EXPECT_EQ(field(kSauceAuthor), "An Author" + std::string(11, ' '));
  EXPECT_EQ(field(kSauceGroup), "A Group" + std::string(13, ' '));
  EXPECT_EQ(field(kSauceDate), "19941119");
  EXPECT_EQ(field(kSauceFileSize), std::string("\x40\x9C\x00\x00", 4));  // 40000
  EXPECT_EQ(field(kSauceDataType), "\x05");                              // BinaryText
  EXPECT_EQ(field(kSauceFileType), "\x28");                              // 80 columns / 2
  EXPECT_EQ(field(kSauceTInfo), std::string(8, '\0'));
  EXPECT_EQ(field(kSauceComments), std::string(1, '\0'));
  EXPECT_EQ(field(kSauceFlags), "\x04");  // 9-dot letter spacing, blink (no iCE colour)
  EXPECT_EQ(field(kSauceFontName), "IBM VGA" + std::string(15, '\0'));
}

// The page that ships: compiled from its markup, it keeps the screens and windows of the bank's
// layout blank, and the markup compiler's own check of them accepts it.
TEST(ShippedPage, KeepsTheSceneBlankAreasAndHasArtBetween) {
  const std::string path = VGAINTRO_SOURCE_DIR "/assets/credits/credits_page.txt";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  std::ostringstream markup;
  markup << file.rdbuf();
  const CreditsPage page = compile_page_markup(markup.str(), "credits_page.txt", {});
  auto blank = [&](const PageArea& area) {
    for (int r = area.top_row; r < area.top_row + area.height_rows; ++r)
      for (int c = area.left_column; c < area.left_column + area.width_columns; ++c)
        if (page.at(r, c) != TextCell{}) return false;
    return true;
  };
  for (const PageArea& screen : credits_blank_screens) EXPECT_TRUE(blank(screen));
  for (const PageArea& window : credits_sprite_windows) EXPECT_TRUE(blank(window));
  int drawn = 0, blinking = 0, line_drawing = 0;
  for (const TextCell& cell : page.cells) {
    drawn += cell != TextCell{};
    blinking += (cell.attribute & 0x80) != 0;
    line_drawing += cell.character >= 0xB3 && cell.character <= 0xDA;
  }
  EXPECT_GT(drawn, 3000);
  EXPECT_GT(blinking, 0);
  EXPECT_GT(line_drawing, 200);
  EXPECT_NO_THROW(compile_page_markup(markup.str(), "credits_page.txt", scene_blank_areas()));
}

}  // namespace
