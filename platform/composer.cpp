#include "platform/composer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/registers.h"

namespace {

constexpr int cell_dots = 9;
constexpr int cells_per_line = screen_columns + 1;  // the 81st cell pans in at the right

// The registers' fields as the rule above names them.
uint32_t cell_height(const DisplayState& s) {
  return MaximumScanLine::maximum_scan_line.of(s.max_scan_line) + 1u;
}
uint32_t row_scan(const DisplayState& s) {
  return PresetRowScan::row_scan.of(s.preset_row_scan);
}
uint32_t byte_panning(const DisplayState& s) {
  return PresetRowScan::byte_panning.of(s.preset_row_scan);
}
bool line_graphics(const DisplayState& s) {
  return (s.mode_control & AttributeModeControl::line_graphics) != 0;
}
bool blink(const DisplayState& s) {
  return (s.mode_control & AttributeModeControl::blink) != 0;
}
// The second half of the blink cycle, when blinking foregrounds are hidden.
bool blink_hides(const DisplayState& s) {
  return blink(s) && s.blink_phase >= 16;
}
// The box-drawing characters whose dot 8 repeats dot 7 while line graphics is on.
bool line_graphics_character(uint8_t character) {
  return character >= 0xC0 && character <= 0xDF;
}

// Where one scan line comes from.
struct LineSource {
  uint32_t row_start;   // first cell of the character row
  uint32_t glyph_line;  // scan line within the cell
  int shift_dots;       // dots dropped at the left
};

// The dots dropped at the left of a line: v + 1 for a panning value v of 0-7, none for 8-15; in
// the lower region with pixel panning mode set, v counts as 0.
int shift_dots(const DisplayState& s, bool lower) {
  uint32_t panning = HorizontalPelPanning::pixel_shift.of(s.pel_panning);
  if (lower && (s.mode_control & AttributeModeControl::pixel_panning_mode) != 0) panning = 0;
  return panning <= 7 ? static_cast<int>(panning) + 1 : 0;
}

LineSource line_source(const DisplayState& s, uint32_t y) {
  const uint32_t height = cell_height(s);
  const uint32_t row_cells = 2u * s.offset;
  const bool lower = y > s.line_compare;
  LineSource source{};
  if (lower) {
    const uint32_t t = y - (s.line_compare + 1u);
    source.row_start = (t / height) * row_cells;
    source.glyph_line = t % height;
  } else {
    const uint32_t t = y + row_scan(s);
    source.row_start = s.start_address + byte_panning(s) + (t / height) * row_cells;
    source.glyph_line = t % height;
  }
  source.shift_dots = shift_dots(s, lower);
  return source;
}

struct CellColours {
  uint8_t foreground, background;
};

CellColours cell_colours(const DisplayState& s, uint8_t attribute) {
  const uint8_t background = blink(s) ? TextAttribute::background.of(attribute)
                                      : TextAttribute::background_without_blink.of(attribute);
  const bool hidden = blink_hides(s) && (attribute & TextAttribute::blink) != 0;
  return {hidden ? background : TextAttribute::foreground.of(attribute), background};
}

uint8_t glyph_bits(uint8_t character, uint32_t glyph_line) {
  return glyph_line < 16 ? font_8x16[character * 16u + glyph_line] : 0;
}

bool ninth_dot_extends(const DisplayState& s, uint8_t character) {
  return line_graphics(s) && line_graphics_character(character);
}

}  // namespace

void compose_reference(const DisplayState& s, const uint8_t* text_memory, Frame& frame) {
  frame.palette = s.palette;
  for (uint32_t y = 0; y < frame_height; ++y) {
    const LineSource source = line_source(s, y);
    for (uint32_t x = 0; x < frame_width; ++x) {
      uint8_t colour = 0;
      if (s.display_enabled) {
        const uint32_t run_dot = x + static_cast<uint32_t>(source.shift_dots);
        const size_t cell = (source.row_start + run_dot / cell_dots) % text_cells;
        const uint32_t dot = run_dot % cell_dots;
        const uint8_t character = text_memory[2 * cell];
        const CellColours colours = cell_colours(s, text_memory[2 * cell + 1]);
        const uint8_t bits = glyph_bits(character, source.glyph_line);
        bool set = false;
        if (dot < 8) {
          set = ((bits >> (7 - dot)) & 1) != 0;
        } else {
          set = ninth_dot_extends(s, character) && (bits & 1) != 0;
        }
        colour = set ? colours.foreground : colours.background;
      }
      frame.pixels[y * frame_width + x] = colour;
    }
  }
}

namespace {

// Sixteen dots at a time, as one vector register (SSE2 on x86-64; plain bytes where there is
// none).
typedef uint8_t Dots16 __attribute__((vector_size(16)));

Dots16 every_dot(uint8_t colour) {
  return Dots16{} + colour;
}

// Glyph lines 0-31 of a cell, bit g for line g.
using LineMask = uint32_t;
// Lines 16-31 of a taller cell are blank, all alike.
constexpr LineMask blank_lines = 0xFFFF0000u;

// For eight glyph lines of a character (0-7 or 8-15), the lines with the same dots (bit h: line
// h), eight to a vector register.
typedef uint16_t Twins8 __attribute__((vector_size(16)));

// For each character and glyph line, the nine dots of the cell, FFh where the dot is set, in
// bytes 0-8 (dot 8 repeats dot 7 for the line-graphics characters C0h-DFh; whether line
// graphics is on is each row's affair), zero in bytes 9-15; and each character's twin lines.
// 72 KiB, built once.
struct GlyphDots {
  Dots16 line[256 * 16];
  Twins8 twins[256][2];
  GlyphDots() {
    for (int character = 0; character < 256; ++character) {
      const uint8_t* glyph = &font_8x16[static_cast<size_t>(character) * 16];
      for (int g = 0; g < 16; ++g) {
        Dots16 dots{};
        for (int dot = 0; dot < 8; ++dot) dots[dot] = ((glyph[g] >> (7 - dot)) & 1) ? 0xFF : 0;
        if (line_graphics_character(static_cast<uint8_t>(character))) dots[8] = dots[7];
        line[character * 16 + g] = dots;
        uint16_t twins_of_g = 0;
        for (int h = 0; h < 16; ++h) {
          if (glyph[h] == glyph[g]) twins_of_g = static_cast<uint16_t>(twins_of_g | 1u << h);
        }
        twins[character][g / 8][g % 8] = twins_of_g;
      }
    }
  }
};

const GlyphDots& glyph_dots() {
  static const GlyphDots table;
  return table;
}

// How a picture draws its rows: bit 0 line graphics, bit 1 blink.
uint32_t mode_rules(const DisplayState& s) {
  return (line_graphics(s) ? 1u : 0u) | (blink(s) ? 2u : 0u);
}
// The colours a picture gives its cells: the mode rules, and in bit 2 the blinking foregrounds
// hidden.
uint32_t colour_rules(const DisplayState& s) {
  return mode_rules(s) | (s.blink_phase >= 16 ? 4u : 0u);
}

// Each attribute's colours as a row draws them, under each of the eight colour rules: the
// background in every dot, and the dots where the foreground differs (dot 8 cleared while line
// graphics is off, so that no character extends into it). 64 KiB, built once.
struct AttributeDots {
  struct Colours {
    Dots16 background, difference;
  };
  Colours of[8][256];
  AttributeDots() {
    for (uint32_t rules = 0; rules < 8; ++rules) {
      DisplayState s;
      s.mode_control = static_cast<uint8_t>((rules & 1 ? AttributeModeControl::line_graphics : 0) |
                                            (rules & 2 ? AttributeModeControl::blink : 0));
      s.blink_phase = rules & 4 ? 16 : 0;
      Dots16 keep = every_dot(0xFF);
      if (!line_graphics(s)) keep[8] = 0;
      for (int attribute = 0; attribute < 256; ++attribute) {
        const CellColours colours = cell_colours(s, static_cast<uint8_t>(attribute));
        of[rules][attribute] = {every_dot(colours.background),
                                every_dot(colours.foreground ^ colours.background) & keep};
      }
    }
  }
};

const AttributeDots& attribute_dots() {
  static const AttributeDots table;
  return table;
}

constexpr size_t row_bytes = 2 * size_t{cells_per_line};

// The 81 cells of the row at `start`, character then attribute: in the text memory, or copied
// out into `wrapped` when the row wraps at its end.
const uint8_t* row_cells(const uint8_t* text_memory, uint32_t start, uint8_t* wrapped) {
  if (start + cells_per_line <= text_cells) return text_memory + 2 * size_t{start};
  const size_t first = text_cells - start;
  std::memcpy(wrapped, text_memory + 2 * size_t{start}, 2 * first);
  std::memcpy(wrapped + 2 * first, text_memory, 2 * (cells_per_line - first));
  return wrapped;
}

// One text row as its scan lines draw it: its cells, their colours under the picture's rules,
// and the row's twin lines, those with the same dots in every cell (a text row has few kinds of
// line: blank ones above and below the letters, a block drawn in the same line over and over).
struct RowCells {
  uint8_t wrapped[row_bytes];
  const uint8_t* cells = nullptr;
  const AttributeDots::Colours* colours = nullptr;
  Twins8 twins[2];

  RowCells(const DisplayState& s, const uint8_t* text_memory, uint32_t start)
      : cells(row_cells(text_memory, start, wrapped)),
        colours(attribute_dots().of[colour_rules(s)]) {
    const GlyphDots& dots = glyph_dots();
    Twins8 upper_twins = ~Twins8{}, lower_twins = ~Twins8{};
    for (size_t i = 0; i < cells_per_line; ++i) {
      upper_twins &= dots.twins[cells[2 * i]][0];
      lower_twins &= dots.twins[cells[2 * i]][1];
    }
    twins[0] = upper_twins;
    twins[1] = lower_twins;
  }
  RowCells(const RowCells&) = delete;
  RowCells& operator=(const RowCells&) = delete;

  const AttributeDots::Colours& colours_of(int cell) const { return colours[cells[2 * cell + 1]]; }
  LineMask twins_of(uint32_t glyph_line) const {
    return glyph_line < 16 ? twins[glyph_line / 8][glyph_line % 8] : blank_lines;
  }
};

// The dots of one scan line of a row's 81 cells, before the line's shift drops any at the left.
constexpr size_t run_dots = size_t{cells_per_line} * cell_dots;
constexpr size_t run_stride = run_dots + 7;  // room for the last cell's sixteen-byte store

// One line's 720 dots from a run, `shift` dots in. The C library's copy uses the widest stores
// the processor has; the compiler's own copy of this fixed size would be `rep movsq`, which from
// an odd address takes several times as long, so composer.cpp is compiled with
// -fno-builtin-memcpy and this is a call.
void copy_line(uint8_t* to, const uint8_t* run, int shift) {
  std::memcpy(to, run + shift, frame_width);
}

// The most runs a row needs: one for each of 16 glyph lines, none of them twins, and one for the
// blank lines 16-31 of a taller cell.
constexpr uint32_t max_runs = 17;

// Which run holds each glyph line of a row: a line is drawn once, and its twins take its run.
struct RunIndex {
  LineMask drawn = 0;  // bit g: glyph line g has a run
  uint32_t runs = 0;   // runs in use
  uint8_t run_of[32];

  // Gives each line of `wanted` that has no run one: its twin's, or the next new run. The new
  // runs' glyph lines go to `to_draw`, in order; returns their number.
  uint32_t add(const RowCells& row, LineMask wanted, uint32_t* to_draw) {
    uint32_t count = 0;
    for (LineMask missing = wanted & ~drawn; missing != 0; missing &= missing - 1) {
      const uint32_t g = static_cast<uint32_t>(std::countr_zero(missing));
      const LineMask twins = row.twins_of(g) & drawn;
      if (twins != 0) {
        run_of[g] = run_of[std::countr_zero(twins)];
      } else {
        run_of[g] = static_cast<uint8_t>(runs + count);
        to_draw[count++] = g;
      }
      drawn |= 1u << g;
    }
    runs += count;
    return count;
  }
};

// The lines `first` to `first + count - 1`.
LineMask lines_from(uint32_t first, uint32_t count) {
  return (count >= 32 ? ~0u : (1u << count) - 1) << first;
}

// The row's cells in glyph lines `glyph_lines[0]` to `glyph_lines[count - 1]`, each into its run
// (run_stride bytes apart from `runs`): a cell at a time, its colours held for all of its lines,
// each cell line one sixteen-byte store whose last seven bytes the next cell overwrites.
template <uint32_t count>
void draw_glyph_runs(const RowCells& row, const uint32_t* glyph_lines, uint8_t* runs) {
  // Held in locals: a store of bytes may alias anything, and would have them read again. The
  // glyph lines as byte offsets into a character's lines.
  std::array<size_t, count> line_offsets;
  for (uint32_t n = 0; n < count; ++n) line_offsets[n] = glyph_lines[n] * sizeof(Dots16);
  const uint8_t* const cells = row.cells;
  const AttributeDots::Colours* const colours = row.colours;
  const Dots16* const glyphs = glyph_dots().line;
  for (size_t i = 0; i < cells_per_line; ++i) {
    const Dots16 background = colours[cells[2 * i + 1]].background;
    const Dots16 difference = colours[cells[2 * i + 1]].difference;
    const auto* glyph = reinterpret_cast<const uint8_t*>(glyphs + cells[2 * i] * size_t{16});
    uint8_t* at = runs + i * cell_dots;
#pragma GCC unroll 8
    for (uint32_t n = 0; n < count; ++n) {
      const Dots16 line = *reinterpret_cast<const Dots16*>(glyph + line_offsets[n]);
      const Dots16 dots = background ^ (difference & line);
      __builtin_memcpy(at + n * run_stride, &dots, 16);
    }
  }
}

// draw_glyph_runs for each count of runs, 0 to 8. More runs are drawn eight at a time: a cell's
// sixteen stores at a run apart each go to a cache line of their own, and eight keep the stores
// flowing better than sixteen.
template <size_t... counts>
constexpr auto draw_glyph_runs_for(std::index_sequence<counts...>) {
  return std::array{&draw_glyph_runs<counts>...};
}
constexpr uint32_t runs_at_once = 8;
constexpr auto draw_glyph_runs_of =
    draw_glyph_runs_for(std::make_index_sequence<runs_at_once + 1>{});

// The runs of glyph lines `glyph_lines[0]` to `glyph_lines[count - 1]` (ascending); lines
// 16-31 of a taller cell, all alike, come last, in one run of the background.
void draw_runs(const RowCells& row, const uint32_t* glyph_lines, uint32_t count, uint8_t* runs) {
  const bool blank_run = count != 0 && glyph_lines[count - 1] >= 16;
  const uint32_t glyph_runs = count - (blank_run ? 1 : 0);
  for (uint32_t first = 0; first < glyph_runs; first += runs_at_once) {
    draw_glyph_runs_of[std::min(glyph_runs - first, runs_at_once)](row, glyph_lines + first,
                                                                   runs + first * run_stride);
  }
  if (!blank_run) return;
  for (int i = 0; i < cells_per_line; ++i) {
    __builtin_memcpy(runs + glyph_runs * run_stride + static_cast<size_t>(i) * cell_dots,
                     &row.colours_of(i).background, 16);
  }
}

// A run of consecutive scan lines from one text row: its lines `first_glyph` onwards, from line
// `first_y` of the picture, each shifted by `shift` dots, in the colour rules `look`.
struct Span {
  uint32_t start;
  uint32_t first_glyph;
  uint32_t lines;
  uint32_t first_y;
  int shift;
  uint32_t look;
};

// The spans of a picture, top to bottom: the upper region from the start address with the
// preset row scan and byte panning, the lower one (below the line compare) from cell 0.
int spans_of(const DisplayState& s, Span* spans) {
  const uint32_t height = cell_height(s);
  const uint32_t row_cells = 2u * s.offset;
  const uint32_t rules = mode_rules(s);
  int count = 0;
  const auto region = [&](uint32_t first_y, uint32_t end_y, uint32_t start, uint32_t t, int shift) {
    start += (t / height) * row_cells;
    uint32_t glyph = t % height;
    for (uint32_t y = first_y; y < end_y; glyph = 0, start += row_cells) {
      const uint32_t lines = std::min(height - glyph, end_y - y);
      spans[count++] = {start % text_cells, glyph, lines, y, shift, rules};
      y += lines;
    }
  };
  const uint32_t upper_end = std::min<uint32_t>(frame_height, s.line_compare + 1u);
  region(0, upper_end, s.start_address + byte_panning(s), row_scan(s), shift_dots(s, false));
  region(upper_end, frame_height, 0, 0, shift_dots(s, true));
  return count;
}

}  // namespace

void compose_fast(const DisplayState& s, const uint8_t* text_memory, Frame& frame) {
  frame.palette = s.palette;
  if (!s.display_enabled) {
    frame.pixels.fill(0);
    return;
  }
  Span spans[frame_height];
  const int count = spans_of(s, spans);
  uint8_t runs[max_runs * run_stride];
  uint32_t to_draw[max_runs];
  for (int i = 0; i < count; ++i) {
    const Span& span = spans[i];
    const RowCells row(s, text_memory, span.start);
    RunIndex index;
    draw_runs(row, to_draw, index.add(row, lines_from(span.first_glyph, span.lines), to_draw),
              runs);
    for (uint32_t n = 0; n < span.lines; ++n) {
      copy_line(&frame.pixels[static_cast<size_t>(span.first_y + n) * frame_width],
                runs + index.run_of[span.first_glyph + n] * run_stride, span.shift);
    }
  }
}

// --- the composer of consecutive pictures ---

namespace {

// The cells of a text row as they stood when last composed, cached by the row's start (a row
// that another start has pushed out is composed afresh).
struct RowMemory {
  uint32_t start = ~0u;
  bool blinks = false;
  uint64_t picture = 0;    // the picture that last looked at the row
  bool unchanged = false;  // what that picture found
  uint8_t cells[row_bytes];
  // The drawn row a picture gave the row: which picture, the key (run_key), the index.
  uint64_t runs_picture = 0;
  uint32_t runs_key = 0;
  int runs = -1;
};

// Whether the row at `start` holds what it held in the picture before `picture`; notes what it
// holds now. A row that the same picture shows twice (above and below the split) gets the same
// answer both times.
bool row_unchanged(RowMemory& cached, const uint8_t* text_memory, uint32_t start,
                   uint64_t picture) {
  if (cached.start == start && cached.picture == picture) return cached.unchanged;
  uint8_t wrapped[row_bytes];
  const uint8_t* now = row_cells(text_memory, start, wrapped);
  cached.unchanged = cached.start == start && cached.picture == picture - 1 &&
                     std::memcmp(cached.cells, now, row_bytes) == 0;
  cached.picture = picture;
  if (cached.unchanged) return true;
  cached.start = start;
  std::memcpy(cached.cells, now, row_bytes);
  cached.blinks = false;
  for (size_t i = 1; i < row_bytes; i += 2) cached.blinks |= (now[i] & TextAttribute::blink) != 0;
  return false;
}

// Rows are cached by a hash of their start, which spreads the rows of one picture (starts a row
// length apart, above and below the split) over the cache; two that meet in a slot are only
// composed afresh.
constexpr uint32_t row_cache_size = 8192;
uint32_t row_slot(uint32_t start) {
  return start * 2654435761u >> 19;
}

}  // namespace

// A text row drawn: the runs of its glyph lines that a picture needed, kept for the next
// picture while the row's memory stays as it was.
struct RowRuns {
  uint32_t key = 0;  // the row's start and colour rules (run_key)
  RunIndex index;
  uint64_t id = 0;  // new each time the runs are begun afresh
  std::unique_ptr<uint8_t[]> dots{new uint8_t[max_runs * run_stride]};

  uint8_t* run(uint32_t n) { return dots.get() + n * run_stride; }
};

uint32_t run_key(uint32_t start, uint32_t look) {
  return start << 3 | look;
}

struct FrameComposer::Memory {
  Frame picture;
  bool have_previous = false;
  bool previous_blank = false;  // the previous picture was of a disabled display
  Span spans[2][frame_height];  // this picture's and the previous one's
  int span_count[2] = {0, 0};
  int current = 0;
  std::vector<RowMemory> rows = std::vector<RowMemory>(row_cache_size);
  uint64_t pictures_composed = 0;
  // The drawn rows: those the previous picture showed (by run_key), and spare ones.
  std::vector<RowRuns> runs;
  std::vector<std::pair<uint32_t, int>> previous_runs, current_runs;
  std::vector<int> spare_runs;
  uint64_t runs_begun = 0;
  // What each line of the picture holds: run r of the drawn row with id i, at shift d, as
  // i << 16 | r << 8 | d (0: none).
  uint64_t lines[frame_height] = {};
};

FrameComposer::FrameComposer() : memory_(std::make_unique<Memory>()) {}
FrameComposer::~FrameComposer() = default;

const Frame& FrameComposer::compose(const DisplayState& s, const uint8_t* text_memory) {
  Memory& m = *memory_;
  lines_composed_ = 0;
  m.picture.palette = s.palette;
  if (!s.display_enabled) {
    ++m.pictures_composed;  // no row is looked at: the next picture draws every row afresh
    if (!(m.have_previous && m.previous_blank)) {
      m.picture.pixels.fill(0);
      for (uint64_t& line : m.lines) line = 0;
    }
    m.have_previous = m.previous_blank = true;
    for (const auto& [key, index] : m.previous_runs) m.spare_runs.push_back(index);
    m.previous_runs.clear();
    m.span_count[m.current] = 0;
    return m.picture;
  }
  const bool hidden = blink_hides(s);
  const uint64_t picture = ++m.pictures_composed;
  const int previous = m.current;
  m.current = 1 - m.current;
  Span* spans = m.spans[m.current];
  const int count = spans_of(s, spans);
  const Span* before = m.spans[previous];
  bool same_picture = m.have_previous && !m.previous_blank && m.span_count[previous] == count;
  m.span_count[m.current] = count;
  m.have_previous = true;
  m.previous_blank = false;

  // Each span's drawn row: the one this picture already has (a row shown above and below the
  // split), the previous picture's if the row's memory is unchanged, or a fresh one.
  int span_runs[frame_height];
  m.current_runs.clear();
  size_t hint = 0;
  for (int i = 0; i < count; ++i) {
    Span& span = spans[i];
    RowMemory& row = m.rows[row_slot(span.start)];
    const bool unchanged = row_unchanged(row, text_memory, span.start, picture);
    if (row.blinks && hidden) span.look |= 4;
    const Span& b = before[i];
    same_picture &= unchanged && i < m.span_count[previous] && b.start == span.start &&
                    b.look == span.look && b.shift == span.shift && b.first_y == span.first_y &&
                    b.first_glyph == span.first_glyph && b.lines == span.lines;
    const uint32_t key = run_key(span.start, span.look);
    if (row.runs_picture == picture && row.runs_key == key) {
      span_runs[i] = row.runs;
      continue;
    }
    span_runs[i] = -1;
    if (unchanged) {
      // The previous picture's rows come in the same order, mostly at the same place or one on.
      for (size_t n = 0; n < m.previous_runs.size(); ++n) {
        auto& [k, index] = m.previous_runs[(hint + n) % m.previous_runs.size()];
        if (k != key || index < 0) continue;
        span_runs[i] = index;
        index = -1;  // taken
        hint = (hint + n + 1) % m.previous_runs.size();
        break;
      }
    }
    if (span_runs[i] < 0) {
      if (m.spare_runs.empty()) {
        m.runs.emplace_back();
        m.spare_runs.push_back(static_cast<int>(m.runs.size() - 1));
      }
      span_runs[i] = m.spare_runs.back();
      m.spare_runs.pop_back();
      m.runs[span_runs[i]].key = key;
      m.runs[span_runs[i]].index = {};
      m.runs[span_runs[i]].id = ++m.runs_begun;
    }
    m.current_runs.emplace_back(key, span_runs[i]);
    row.runs_picture = picture;
    row.runs_key = key;
    row.runs = span_runs[i];
  }
  for (const auto& [key, index] : m.previous_runs) {
    if (index >= 0) m.spare_runs.push_back(index);
  }
  std::swap(m.previous_runs, m.current_runs);
  // Nothing the picture shows has changed: it stands as it is.
  if (same_picture) return m.picture;

  uint32_t to_draw[max_runs];
  for (int i = 0; i < count; ++i) {
    const Span& span = spans[i];
    RowRuns& runs = m.runs[span_runs[i]];
    const LineMask wanted = lines_from(span.first_glyph, span.lines);
    if ((runs.index.drawn & wanted) != wanted) {
      const RowCells cells(s, text_memory, span.start);
      const uint32_t first_new = runs.index.runs;
      const uint32_t new_runs = runs.index.add(cells, wanted, to_draw);
      draw_runs(cells, to_draw, new_runs, runs.run(first_new));
      lines_composed_ += static_cast<int>(new_runs);
    }
    // A line that already holds this run at this shift stays. (Held in locals, which the
    // copies cannot change.)
    const int shift = span.shift;
    const uint64_t row_at_shift = runs.id << 16 | static_cast<uint64_t>(shift);
    const uint8_t* const run_of = runs.index.run_of + span.first_glyph;
    uint64_t* const shown = m.lines + span.first_y;
    uint8_t* to = m.picture.pixels.data() + static_cast<size_t>(span.first_y) * frame_width;
    const uint8_t* const dots = runs.run(0);
    // The lines to copy, listed first: whether a line stays follows the picture's content, which
    // a branch would guess wrong at every turn.
    uint32_t changed[32];
    uint32_t changes = 0;
    for (uint32_t n = 0, lines = span.lines; n < lines; ++n) {
      const uint64_t line = row_at_shift | static_cast<uint64_t>(run_of[n]) << 8;
      changed[changes] = n;
      changes += shown[n] != line ? 1 : 0;
      shown[n] = line;
    }
    for (uint32_t k = 0; k < changes; ++k) {
      const size_t n = changed[k];
      copy_line(to + n * frame_width, dots + run_of[n] * run_stride, shift);
    }
  }
  return m.picture;
}

CellView compose_cells(const DisplayState& s, const uint8_t* text_memory) {
  CellView view;
  view.palette = s.palette;
  if (!s.display_enabled) {
    view.cells.fill(ScreenCell{0x20, 0, 0});
    return view;
  }
  for (int row = 0; row < screen_rows; ++row) {
    const LineSource source = line_source(s, static_cast<uint32_t>(row * 16 + 8));
    for (int column = 0; column < screen_columns; ++column) {
      const uint32_t run_dot = static_cast<uint32_t>(column * cell_dots + 4 + source.shift_dots);
      const size_t cell = (source.row_start + run_dot / cell_dots) % text_cells;
      const CellColours colours = cell_colours(s, text_memory[2 * cell + 1]);
      view.cells[row * screen_columns + column] = {text_memory[2 * cell], colours.foreground,
                                                   colours.background};
    }
  }
  return view;
}
