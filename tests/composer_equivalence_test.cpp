// The fast composer against the reference one on thousands of register and memory states, the
// show's own and the odd ones, and the cell view against the reference picture.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/composer.h"

namespace {

std::string describe(const DisplayState& s) {
  std::ostringstream out;
  out << std::hex << std::uppercase << "start " << s.start_address << " offset " << int{s.offset}
      << " preset row scan " << int{s.preset_row_scan} << " max scan line " << int{s.max_scan_line}
      << " line compare " << s.line_compare << " panning " << int{s.pel_panning} << " mode control "
      << int{s.mode_control} << " display " << s.display_enabled << " blink phase " << std::dec
      << int{s.blink_phase};
  return out.str();
}

// The first dot where two frames differ, or empty when they are equal.
std::string first_difference(const Frame& expected, const Frame& actual) {
  if (expected.palette != actual.palette) return "palettes differ";
  for (int y = 0; y < frame_height; ++y) {
    for (int x = 0; x < frame_width; ++x) {
      const int i = y * frame_width + x;
      if (expected.pixels[i] != actual.pixels[i]) {
        return "dot " + std::to_string(x) + ", line " + std::to_string(y) + ": reference " +
               std::to_string(expected.pixels[i]) + ", fast " + std::to_string(actual.pixels[i]);
      }
    }
  }
  return {};
}

// Random states, about half of them the show's and half anywhere in the registers' range, with
// the values at the edges (start addresses by the wrap, line compare beyond the screen, panning
// 9-15, odd and zero row lengths) drawn more often than chance would.
class StateSource {
 public:
  explicit StateSource(uint32_t seed) : random_(seed) {}

  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
  uint8_t byte() { return static_cast<uint8_t>(below(256)); }
  template <typename T, size_t N>
  T pick(const T (&values)[N]) {
    return values[below(N)];
  }

  DisplayState next() {
    DisplayState s = below(2) == 0 ? show_state() : any_state();
    s.blink_phase = static_cast<uint8_t>(below(32));
    for (Rgb& c : s.palette) c = {byte(), byte(), byte()};
    return s;
  }

  // Text memory of random cells with more line-graphics characters and blinking attributes
  // than chance gives; or, half the time, art of a few characters as the show's pages have it
  // (blocks, shades, lines, spaces, a letter), whose rows have many glyph lines alike.
  void fill_memory(std::vector<uint8_t>& memory) {
    const uint8_t art[] = {0x20, 0x20, 0xDB, 0xDC, 0xDF, 0xB0, 0xB1, 0xC4, 0xCD, 'A'};
    const bool as_art = below(2) == 0;
    for (size_t cell = 0; cell < text_cells; ++cell) {
      const uint32_t r = below(4);
      if (as_art) {
        memory[2 * cell] = pick(art);
      } else {
        memory[2 * cell] = r == 0 ? static_cast<uint8_t>(0xC0 + below(32)) : byte();
      }
      memory[2 * cell + 1] = byte();
    }
  }

 private:
  // The logo screen (mode 3), the split screen of the scroller and the credits' scrolling page.
  DisplayState show_state() {
    DisplayState s;  // mode 3
    switch (below(3)) {
      case 0:
        break;
      case 1:  // 120-cell rows, split after line 143, panning 1/3/5/7/8 above it only
        s.offset = 60;
        s.line_compare = 143;
        s.max_scan_line = 0x0F;
        s.start_address = 0x2000;
        s.mode_control = 0x2C;
        s.pel_panning = pick<uint8_t>({1, 3, 5, 7, 8});
        break;
      default:  // 80-cell rows, no split, any scan line of the page at the top
        s.line_compare = 511;
        s.max_scan_line = 0x0F;
        s.mode_control = 0x2C;
        s.preset_row_scan = static_cast<uint8_t>(below(16));
        s.start_address = static_cast<uint16_t>(below(226) * 80);
        break;
    }
    return s;
  }

  DisplayState any_state() {
    DisplayState s;
    const uint16_t wrap_starts[] = {0x7FFF, 0x7FB0, 0x7FFF - 79, 0xFFFF, 0xFFB0, 0x8000, 0};
    s.start_address = below(2) == 0 ? pick(wrap_starts) : static_cast<uint16_t>(below(65536));
    s.start_address = static_cast<uint16_t>(s.start_address - (below(3) == 0 ? below(200) : 0));
    const uint8_t offsets[] = {0, 1, 39, 40, 41, 59, 60, 61, 127, 255};
    s.offset = below(2) == 0 ? pick(offsets) : byte();
    s.preset_row_scan = byte();
    const uint8_t scan_lines[] = {0x00, 0x07, 0x0F, 0x10, 0x1F, 0x4F, 0xFF};
    s.max_scan_line = below(2) == 0 ? pick(scan_lines) : byte();
    const uint16_t compares[] = {0, 1, 143, 398, 399, 400, 511, 512, 1023};
    s.line_compare = below(2) == 0 ? pick(compares) : static_cast<uint16_t>(below(1024));
    s.pel_panning = byte();
    s.mode_control = byte();
    s.display_enabled = below(16) != 0;
    return s;
  }

  std::mt19937 random_;
};

TEST(ComposerEquivalence, FastEqualsReferenceOnRandomStates) {
  StateSource source(20240611);
  std::vector<uint8_t> memory(text_memory_bytes);
  const auto reference = std::make_unique<Frame>();
  const auto fast = std::make_unique<Frame>();
  for (int i = 0; i < 3000; ++i) {
    if (i % 4 == 0) source.fill_memory(memory);
    const DisplayState s = source.next();
    compose_reference(s, memory.data(), *reference);
    compose_fast(s, memory.data(), *fast);
    const std::string difference = first_difference(*reference, *fast);
    ASSERT_TRUE(difference.empty()) << "state " << i << ": " << describe(s) << ": " << difference;
  }
}

// The cell view against the reference picture at each screen cell's middle dot (dot 4 of the
// 9, line 8 of the 16). Which text cell shows there is read from four reference frames whose
// attributes spell the cell's number, a nibble a frame; its colours from two more, with every
// character a full block (foreground) or a space (background).
TEST(ComposerEquivalence, CellViewMatchesTheReferencePicture) {
  StateSource source(7);
  std::vector<uint8_t> memory(text_memory_bytes);
  std::vector<uint8_t> probe(text_memory_bytes);
  const auto frame = std::make_unique<Frame>();
  const auto block_frame = std::make_unique<Frame>();
  const auto middle_dot = [&](int row, int column) {
    return frame->pixels[(row * 16 + 8) * frame_width + column * 9 + 4];
  };

  for (int i = 0; i < 300; ++i) {
    source.fill_memory(memory);
    const DisplayState s = source.next();
    const CellView view = compose_cells(s, memory.data());
    ASSERT_EQ(view.palette, s.palette);
    if (!s.display_enabled) {
      compose_reference(s, memory.data(), *frame);
      for (const ScreenCell& cell : view.cells) {
        ASSERT_EQ(cell, (ScreenCell{0x20, middle_dot(0, 0), middle_dot(0, 0)})) << describe(s);
      }
      continue;
    }

    // Blink off, so that an attribute's two nibbles are the foreground and the background.
    DisplayState identify = s;
    identify.mode_control &= static_cast<uint8_t>(~0x08);
    std::vector<size_t> shown_cell(screen_cells, 0);
    for (int nibble = 0; nibble < 4; ++nibble) {
      for (size_t cell = 0; cell < text_cells; ++cell) {
        probe[2 * cell] = memory[2 * cell];
        probe[2 * cell + 1] = static_cast<uint8_t>(((cell >> (4 * nibble)) & 0x0F) * 0x11);
      }
      compose_reference(identify, probe.data(), *frame);
      for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
          shown_cell[row * screen_columns + column] |= static_cast<size_t>(middle_dot(row, column))
                                                       << (4 * nibble);
        }
      }
    }

    // Line graphics on, so that a full block covers the ninth dot too.
    DisplayState colours = s;
    colours.mode_control |= 0x04;
    probe = memory;
    for (size_t cell = 0; cell < text_cells; ++cell) probe[2 * cell] = 0xDB;
    compose_reference(colours, probe.data(), *block_frame);
    for (size_t cell = 0; cell < text_cells; ++cell) probe[2 * cell] = 0x20;
    compose_reference(colours, probe.data(), *frame);
    const bool tall_cells = (s.max_scan_line & 0x1F) >= 16;

    for (int row = 0; row < screen_rows; ++row) {
      for (int column = 0; column < screen_columns; ++column) {
        const int index = row * screen_columns + column;
        const ScreenCell& got = view.cells[index];
        const std::string where = "state " + std::to_string(i) + " (" + describe(s) + "), row " +
                                  std::to_string(row) + ", column " + std::to_string(column);
        ASSERT_EQ(got.character, memory[2 * shown_cell[index]])
            << where << ": the picture shows cell " << shown_cell[index];
        ASSERT_EQ(got.background, middle_dot(row, column)) << where;
        const uint8_t block = block_frame->pixels[(row * 16 + 8) * frame_width + column * 9 + 4];
        // Glyph lines 16-31 of a taller cell are blank: there the block shows its background.
        if (tall_cells && block == got.background) continue;
        ASSERT_EQ(got.foreground, block) << where;
      }
    }
  }
}

}  // namespace

// The composer of consecutive pictures against the picture of each moment alone, over runs of
// states where each differs from the one before by one small step: nothing, the blink phase
// across its edge, the palette, one register with the memory as it was, a few cells of memory,
// the display off and on. Whatever it reuses from before must never show.
TEST(ComposerEquivalence, ConsecutivePicturesEqualEachMomentAlone) {
  StateSource source(1987);
  std::vector<uint8_t> memory(text_memory_bytes);
  const auto alone = std::make_unique<Frame>();
  for (int sequence = 0; sequence < 12; ++sequence) {
    FrameComposer composer;
    source.fill_memory(memory);
    DisplayState s = source.next();
    s.display_enabled = true;
    for (int step = 0; step < 150; ++step) {
      std::string change;
      switch (source.below(9)) {
        case 0:
          change = "nothing";
          break;
        case 1:
          change = "blink phase";
          s.blink_phase = static_cast<uint8_t>((s.blink_phase + 15 + source.below(3)) % 32);
          break;
        case 2:
          change = "palette";
          s.palette[source.below(16)] = {source.byte(), source.byte(), source.byte()};
          break;
        case 3:
          change = "start address";
          s.start_address =
              static_cast<uint16_t>(s.start_address + (source.below(2) ? 2 * s.offset : 1));
          break;
        case 4:
          change = "preset row scan";
          s.preset_row_scan = static_cast<uint8_t>(s.preset_row_scan + 1);
          break;
        case 5: {
          change = "line compare";
          // Now and then a split that shows the upper region's first row again below it.
          const uint16_t compares[] = {0, 15, 143, 200, 399, 1023};
          s.line_compare = source.pick(compares);
          if (source.below(2) == 0) s.start_address = 0;
          break;
        }
        case 6:
          change = "panning and mode control";
          s.pel_panning = static_cast<uint8_t>(source.below(16));
          s.mode_control ^= static_cast<uint8_t>(4 << source.below(4));
          break;
        case 7: {
          change = "memory";
          const uint32_t first = (s.start_address + source.below(2000)) % text_cells;
          for (uint32_t n = 0; n < 1 + source.below(4); ++n) {
            memory[2 * ((first + n) % text_cells) + source.below(2)] = source.byte();
          }
          break;
        }
        default:
          change = "display on/off";
          s.display_enabled = !s.display_enabled;
          break;
      }
      const Frame& consecutive = composer.compose(s, memory.data());
      compose_fast(s, memory.data(), *alone);
      const std::string difference = first_difference(*alone, consecutive);
      ASSERT_TRUE(difference.empty()) << "sequence " << sequence << ", step " << step << " ("
                                      << change << "): " << describe(s) << ": " << difference;
    }
  }
}
