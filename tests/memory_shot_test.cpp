// --memory-shot: the whole text memory after a pass, against the font rendering of the cells
// (worked out here from the font and the colour rules, not by the composer that draws it), the
// outlines of the regions the screen shows, and the registers in the PNG's text.
#include "host/memory_shot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <map>

#include "app/loader.h"
#include "host/inspector.h"
#include "host/show_script.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "program_runner.h"

namespace {

struct PngFile {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::map<std::string, std::string> texts;
  Rgb at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

bool read_png_file(const std::string& path, PngFile& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  const bool rgb = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB;
  png_bytepp rows = png_get_rows(png, info);
  out.rgb.clear();
  for (int y = 0; rgb && y < out.height; ++y)
    out.rgb.insert(out.rgb.end(), rows[y], rows[y] + static_cast<size_t>(out.width) * 3);
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) out.texts[texts[i].key] = texts[i].text;
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return rgb;
}

bool is_overlay(Rgb c) {
  return c == upper_region_colour || c == lower_region_colour || c == overlay_text_colour;
}

// Cell k at row k / W, column k % W, 9 x 16 dots: the glyph's dots in the foreground, dot 8 a
// copy of dot 7 for C0h-DFh with line graphics on, a blinking foreground hidden in the second
// half of the 32-frame cycle, background bits 4-6 with blink on.
Rgb expected_dot(const DisplayState& s, const uint8_t* memory, uint32_t row_cells, int x, int y) {
  const size_t cell = static_cast<size_t>(y / 16) * row_cells + static_cast<size_t>(x / 9);
  if (cell >= text_cells) return {0, 0, 0};
  const uint8_t character = memory[2 * cell];
  const uint8_t attribute = memory[2 * cell + 1];
  const bool blink = (s.mode_control & 0x08) != 0;
  const int background = blink ? (attribute >> 4) & 7 : attribute >> 4;
  const bool hidden = blink && (attribute & 0x80) != 0 && s.blink_phase >= 16;
  const uint8_t bits = font_8x16[character * 16 + y % 16];
  const int dot = x % 9;
  bool set = dot < 8 ? ((bits >> (7 - dot)) & 1) != 0
                     : (s.mode_control & 0x04) != 0 && character >= 0xC0 && character <= 0xDF &&
                           (bits & 1) != 0;
  if (hidden) set = false;
  return s.palette[set ? attribute & 0x0F : background];
}

std::string hex(const char* pattern, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

TEST(MemoryShot, CellsOutlinesAndRegistersAtKeyPasses) {
  struct Case {
    const char* name;
    int32_t pass;
  };
  const Case cases[] = {
      {"logo fader", 600},
      {"fx scene with its split", 2000},
      {"credits scrolling, row scan 5", 5003},
  };
  const ScratchFolder scratch;
  std::vector<std::string> arguments = {"--headless", "--key-at", "5010"};
  for (const Case& c : cases) {
    arguments.push_back("--memory-shot");
    arguments.push_back(std::to_string(c.pass) + ":" +
                        (scratch / (std::to_string(c.pass) + ".png")));
  }
  const ProgramResult run = run_program(vgaintro_program, arguments, scratch);
  ASSERT_EQ(run.exit_code, 0) << run.err;

  // The same show in this process, stopped where each picture was taken.
  Machine machine;
  load_intro(machine);
  PassCounter passes(machine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(passes.run_to_pass(c.pass + 1), Machine::StepEnd::reached);
    const Vga& vga = machine.vga();
    const DisplayState s = vga.display_state();
    const uint8_t* memory = vga.text_memory();
    PngFile png;
    ASSERT_TRUE(read_png_file(scratch / (std::to_string(c.pass) + ".png"), png));

    const uint32_t row_cells = 2u * vga.crtc(0x13);
    const int rows = static_cast<int>((text_cells + row_cells - 1) / row_cells);
    ASSERT_EQ(png.width, static_cast<int>(9 * row_cells));
    ASSERT_EQ(png.height, 16 * rows);

    // Every dot is the cell's own or one of the overlay's colours, which no cell can have.
    int overlay = 0;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        const Rgb got = png.at(x, y);
        if (is_overlay(got)) {
          ++overlay;
          continue;
        }
        const Rgb want = expected_dot(s, memory, row_cells, x, y);
        ASSERT_EQ(got, want) << "dot " << x << ", line " << y;
      }
    }
    EXPECT_GT(overlay, 0);
    EXPECT_LT(overlay, png.width * png.height / 20);

    // The regions from the registers: the upper one from the start address plus the byte
    // panning at glyph line P, to line compare L; the lower one from cell 0 after it.
    const uint32_t start = vga.crtc(0x0C) << 8 | vga.crtc(0x0D);
    const uint8_t preset = vga.crtc(0x08);
    const int line_compare =
        vga.crtc(0x18) | (vga.crtc(0x07) & 0x10) << 4 | (vga.crtc(0x09) & 0x40) << 3;
    const int panning = vga.attribute(0x13) & 0x0F;
    const int shift = panning <= 7 ? panning + 1 : 0;
    const bool panning_mode = (vga.attribute(0x10) & 0x20) != 0;
    struct Region {
      Rgb colour;
      uint32_t first_cell;
      int first_line, lines, shift;
    };
    std::vector<Region> regions = {{upper_region_colour, start + ((preset >> 5) & 3u),
                                    preset & 0x1F, std::min(line_compare, 399) + 1, shift}};
    if (line_compare < 399) {
      regions.push_back({lower_region_colour, 0, 0, 399 - line_compare, panning_mode ? 1 : shift});
    }
    ASSERT_EQ(regions.size(), c.pass == 2000 ? 2u : 1u);
    for (const Region& r : regions) {
      const int x0 = static_cast<int>(r.first_cell % row_cells) * 9 + r.shift;
      const int y0 = static_cast<int>(r.first_cell / row_cells) * 16 + r.first_line;
      const int y1 = y0 + r.lines;  // the first line after the region
      const int middle = (y0 + y1) / 2;
      // Its first and last dots are cells; the dots around them are its outline.
      EXPECT_FALSE(is_overlay(png.at(x0, y0)));
      EXPECT_FALSE(is_overlay(png.at(x0 + 719, y1 - 1)));
      if (x0 > 0) {
        EXPECT_EQ(png.at(x0 - 1, middle), r.colour) << "left edge";
      }
      if (x0 + 720 < png.width) {
        EXPECT_EQ(png.at(x0 + 720, middle), r.colour) << "right edge";
      }
      if (y0 > 0) {
        EXPECT_EQ(png.at(x0 + 400, y0 - 1), r.colour) << "top edge";
      }
      if (y1 < png.height) {
        EXPECT_EQ(png.at(x0 + 400, y1), r.colour) << "bottom edge";
      }
      // Its label's letters, on a tab just above it or just below.
      int letters = 0;
      for (const int y : {y0 - 16, y1 + 8}) {
        for (int x = 0; y >= 0 && y < png.height && x < png.width; ++x) {
          letters += png.at(x, y) == overlay_text_colour;
        }
      }
      EXPECT_GT(letters, 0) << "no label";
    }

    EXPECT_NE(png.texts["Title"].find("after pass " + std::to_string(c.pass)), std::string::npos);
    const std::string& registers = png.texts["Registers"];
    for (const std::string& line :
         {"CRTC Start Address (0Ch/0Dh) = " + hex("%04Xh", start),
          "CRTC Offset (13h) = " + hex("%02Xh", vga.crtc(0x13)),
          "CRTC Preset Row Scan (08h) = " + hex("%02Xh", preset),
          "CRTC Line Compare (18h) = " + hex("%02Xh", vga.crtc(0x18)) + ": line " +
              std::to_string(line_compare),
          "Attribute Horizontal Pixel Panning (13h) = " + hex("%02Xh", vga.attribute(0x13)),
          "Timer channel 2 divisor = " + std::to_string(machine.pit().speaker_divisor())}) {
      EXPECT_NE(registers.find(line), std::string::npos) << line << " not in\n" << registers;
    }
  }
}

TEST(MemoryShot, RegionsOfTheScreen) {
  struct Case {
    const char* name;
    uint16_t start, line_compare;
    uint8_t preset, panning, mode_control;
    std::vector<ShownRegion> regions;
    std::optional<int> marker;
  };
  const Case cases[] = {
      {"no split", 0, 0x3FF, 0, 8, 0x0C, {{false, 0, 0, 400, 0}}, std::nullopt},
      {"the fx split, panned above it",
       0x2000,
       143,
       0,
       7,
       0x2C,
       {{false, 0x2000, 0, 144, 8}, {true, 0, 0, 256, 1}},
       144},
      {"panning below the split too",
       0x2000,
       143,
       0,
       3,
       0x0C,
       {{false, 0x2000, 0, 144, 4}, {true, 0, 0, 256, 4}},
       144},
      {"a one-line lower region",
       0,
       398,
       0,
       8,
       0x0C,
       {{false, 0, 0, 399, 0}, {true, 0, 0, 1, 0}},
       399},
      {"line compare 399: no split", 0, 399, 0, 8, 0x0C, {{false, 0, 0, 400, 0}}, std::nullopt},
      {"row scan 5, byte panning 2",
       160,
       511,
       0x45,
       8,
       0x0C,
       {{false, 162, 5, 400, 0}},
       std::nullopt},
      {"the start address wraps with the byte panning",
       32767,
       511,
       0x20,
       8,
       0x0C,
       {{false, 0, 0, 400, 0}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    DisplayState s;
    s.start_address = c.start;
    s.line_compare = c.line_compare;
    s.preset_row_scan = c.preset;
    s.pel_panning = c.panning;
    s.mode_control = c.mode_control;
    const std::vector<ShownRegion> got = shown_regions(s);
    ASSERT_EQ(got.size(), c.regions.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].lower, c.regions[i].lower) << c.name;
      EXPECT_EQ(got[i].first_cell, c.regions[i].first_cell) << c.name;
      EXPECT_EQ(got[i].first_line, c.regions[i].first_line) << c.name;
      EXPECT_EQ(got[i].lines, c.regions[i].lines) << c.name;
      EXPECT_EQ(got[i].dot_shift, c.regions[i].dot_shift) << c.name;
    }
    EXPECT_EQ(split_marker_line(s), c.marker) << c.name;
  }
}

TEST(MemoryShot, RegionSpansFollowTheRowsAndWrapAtTheEndOfMemory) {
  DisplayState s;  // 80-cell rows, no split, no panning
  // Starting half-way along a row, a screen row takes the rest of it and half the next.
  s.start_address = 40;
  std::vector<MemorySpan> spans = region_spans(s, shown_regions(s)[0], 80);
  ASSERT_GE(spans.size(), 2u);
  EXPECT_EQ(spans[0].line, 0);
  EXPECT_EQ(spans[0].first_dot, 360);
  EXPECT_EQ(spans[0].end_dot, 720);
  EXPECT_EQ(spans[1].line, 16);
  EXPECT_EQ(spans[1].first_dot, 0);
  EXPECT_EQ(spans[1].end_dot, 360);
  // Forty cells before the end: the row goes on at cell 0, the top of the picture.
  s.start_address = text_cells - 40;
  spans = region_spans(s, shown_regions(s)[0], 80);
  ASSERT_GE(spans.size(), 2u);
  EXPECT_EQ(spans[0].line, 409 * 16);  // the last row holds cells 32720-32767
  EXPECT_EQ(spans[0].first_dot, 72);
  EXPECT_EQ(spans[0].end_dot, 432);
  EXPECT_EQ(spans[1].line, 0);
  EXPECT_EQ(spans[1].first_dot, 0);
  EXPECT_EQ(spans[1].end_dot, 360);
  // Panned by 8 dots: the 81st cell's first 8 dots come in at the right.
  s.start_address = 0;
  s.pel_panning = 7;
  spans = region_spans(s, shown_regions(s)[0], 120);
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans[0].first_dot, 8);
  EXPECT_EQ(spans[0].end_dot, 728);
}

}  // namespace
