#include "platform/composer.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>
#include <vector>

#include "platform/font.h"

namespace {

constexpr int cell_dots = 9;
constexpr int cells_per_line = screen_columns + 1;  // the 81st cell pans in at the right

// Where one scan line comes from.
struct LineSource {
  uint32_t row_start;   // first cell of the character row
  uint32_t glyph_line;  // scan line within the cell
  int shift_dots;       // dots dropped at the left
};

// The dots dropped at the left of a line: v + 1 for a panning value v of 0-7, none for 8-15; in
// the lower region with pixel panning mode set, v counts as 0.
int shift_dots(const DisplayState& s, bool lower) {
  uint32_t panning = s.pel_panning & 0x0Fu;
  if (lower && (s.mode_control & 0x20) != 0) panning = 0;
  return panning <= 7 ? static_cast<int>(panning) + 1 : 0;
}

LineSource line_source(const DisplayState& s, uint32_t y) {
  const uint32_t cell_height = (s.max_scan_line & 0x1F) + 1u;
  const uint32_t row_cells = 2u * s.offset;
  const bool lower = y > s.line_compare;
  LineSource source{};
  if (lower) {
    const uint32_t t = y - (s.line_compare + 1u);
    source.row_start = (t / cell_height) * row_cells;
    source.glyph_line = t % cell_height;
  } else {
    const uint32_t t = y + (s.preset_row_scan & 0x1Fu);
    const uint32_t byte_panning = (s.preset_row_scan >> 5) & 3u;
    source.row_start = s.start_address + byte_panning + (t / cell_height) * row_cells;
    source.glyph_line = t % cell_height;
  }
  source.shift_dots = shift_dots(s, lower);
  return source;
}

struct CellColours {
  uint8_t foreground, background;
};

CellColours cell_colours(const DisplayState& s, uint8_t attribute) {
  const bool blink_enabled = (s.mode_control & 0x08) != 0;
  const uint8_t background = blink_enabled ? (attribute >> 4) & 7 : attribute >> 4;
  const bool hidden = blink_enabled && (attribute & 0x80) != 0 && s.blink_phase >= 16;
  return {hidden ? background : static_cast<uint8_t>(attribute & 0x0F), background};
}

uint8_t glyph_bits(uint8_t character, uint32_t glyph_line) {
  return glyph_line < 16 ? font_8x16[character * 16u + glyph_line] : 0;
}

bool ninth_dot_extends(const DisplayState& s, uint8_t character) {
  return (s.mode_control & 0x04) != 0 && character >= 0xC0 && character <= 0xDF;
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
        const uint32_t cell = (source.row_start + run_dot / cell_dots) % text_cells;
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

// For each character and glyph line, the nine dots of the cell, FFh where the dot is set, in
// bytes 0-8 (dot 8 repeats dot 7 for the line-graphics characters C0h-DFh; whether line
// graphics is on is each row's affair), zero in bytes 9-15. 64 KiB, built once.
struct GlyphDots {
  Dots16 line[256 * 16];
  GlyphDots() {
    for (int character = 0; character < 256; ++character) {
      for (int g = 0; g < 16; ++g) {
        const uint8_t bits = font_8x16[character * 16 + g];
        Dots16 dots{};
        for (int dot = 0; dot < 8; ++dot) dots[dot] = ((bits >> (7 - dot)) & 1) ? 0xFF : 0;
        if (character >= 0xC0 && character <= 0xDF) dots[8] = dots[7];
        line[character * 16 + g] = dots;
      }
    }
  }
};

const GlyphDots& glyph_dots() {
  static const GlyphDots table;
  return table;
}

// One text row as its scan lines draw it: each cell's background, the dots where its
// foreground differs (with dot 8 cleared when line graphics is off), its glyph's lines.
struct RowCells {
  Dots16 background[cells_per_line];
  Dots16 difference[cells_per_line];
  const Dots16* glyph[cells_per_line];
};

void load_row(const DisplayState& s, const uint8_t* text_memory, uint32_t row_start,
              RowCells& row) {
  const GlyphDots& dots = glyph_dots();
  // Dot 8 of a line-graphics character repeats dot 7 only while line graphics is on.
  Dots16 keep = every_dot(0xFF);
  if ((s.mode_control & 0x04) == 0) keep[8] = 0;
  for (int i = 0; i < cells_per_line; ++i) {
    const uint32_t cell = (row_start + static_cast<uint32_t>(i)) % text_cells;
    const uint8_t character = text_memory[2 * cell];
    const CellColours colours = cell_colours(s, text_memory[2 * cell + 1]);
    row.background[i] = every_dot(colours.background);
    row.difference[i] = every_dot(colours.foreground ^ colours.background) & keep;
    row.glyph[i] = &dots.line[character * 16u];
  }
}

// The dots of one scan line of a row's 81 cells, before the line's shift drops any at the left.
constexpr size_t run_dots = cells_per_line * cell_dots;
constexpr size_t run_stride = run_dots + 7;  // room for the last cell's sixteen-byte store

// One line's 720 dots from a run, `shift` dots in: sixteen at a time, unaligned, which any
// x86-64 does at full speed (the compiler's own copy of this fixed size is `rep movsq`, which
// from an odd address takes several times as long; left alone, it recognises the loop as a copy
// and makes it one, so each sixteen bytes pass through a register it must keep).
void copy_line(uint8_t* to, const uint8_t* run, int shift) {
  static_assert(frame_width % 16 == 0);
  const uint8_t* from = run + shift;
#if defined(__SSE2__)
  for (int i = 0; i < frame_width; i += 16) {
    __m128i dots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __asm__("" : "+x"(dots));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), dots);
  }
#else
  std::memcpy(to, from, frame_width);
#endif
}

// Glyph lines `first` to `first + count - 1` of the row's cells, each into its run (run_stride
// bytes apart from `runs`): a cell at a time, its colours held for all of its lines, each cell
// line one sixteen-byte store whose last seven bytes the next cell overwrites.
void draw_runs(const RowCells& row, uint32_t first, uint32_t count, uint8_t* runs) {
  for (int i = 0; i < cells_per_line; ++i) {
    const Dots16 background = row.background[i];
    const Dots16 difference = row.difference[i];
    const Dots16* glyph = row.glyph[i];
    uint8_t* at = runs + i * cell_dots;
    for (uint32_t g = first; g < first + count; ++g, at += run_stride) {
      // Glyph lines 16-31 of a taller cell are blank.
      const Dots16 dots = g < 16 ? background ^ (difference & glyph[g]) : background;
      __builtin_memcpy(at, &dots, 16);
    }
  }
}

constexpr size_t row_bytes = 2 * cells_per_line;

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
  const uint32_t cell_height = (s.max_scan_line & 0x1F) + 1u;
  const uint32_t row_cells = 2u * s.offset;
  const uint32_t rules = (s.mode_control >> 2) & 3;  // line graphics, blink
  int count = 0;
  const auto region = [&](uint32_t first_y, uint32_t end_y, uint32_t start, uint32_t t, int shift) {
    start += (t / cell_height) * row_cells;
    uint32_t glyph = t % cell_height;
    for (uint32_t y = first_y; y < end_y; glyph = 0, start += row_cells) {
      const uint32_t lines = std::min(cell_height - glyph, end_y - y);
      spans[count++] = {start % text_cells, glyph, lines, y, shift, rules};
      y += lines;
    }
  };
  const uint32_t upper_end = std::min<uint32_t>(frame_height, s.line_compare + 1u);
  region(0, upper_end, s.start_address + ((s.preset_row_scan >> 5) & 3u), s.preset_row_scan & 0x1Fu,
         shift_dots(s, false));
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
  RowCells row;
  uint8_t runs[32 * run_stride];
  for (int i = 0; i < count; ++i) {
    const Span& span = spans[i];
    load_row(s, text_memory, span.start, row);
    draw_runs(row, span.first_glyph, span.lines, runs);
    for (uint32_t n = 0; n < span.lines; ++n) {
      copy_line(&frame.pixels[static_cast<size_t>(span.first_y + n) * frame_width],
                runs + n * run_stride, span.shift);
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
};

// Whether the row at `start` holds what it held in the picture before `picture`; notes what it
// holds now. A row that the same picture shows twice (above and below the split) gets the same
// answer both times.
bool row_unchanged(RowMemory& cached, const uint8_t* text_memory, uint32_t start,
                   uint64_t picture) {
  if (cached.start == start && cached.picture == picture) return cached.unchanged;
  // The row's cells in order; copied out only when the row wraps at the end of the memory.
  uint8_t wrapped[row_bytes];
  const uint8_t* now = text_memory + 2 * start;
  if (start + cells_per_line > text_cells) {
    const uint32_t first = text_cells - start;
    std::memcpy(wrapped, text_memory + 2 * start, 2 * first);
    std::memcpy(wrapped + 2 * first, text_memory, 2 * (cells_per_line - first));
    now = wrapped;
  }
  cached.unchanged = cached.start == start && cached.picture == picture - 1 &&
                     std::memcmp(cached.cells, now, row_bytes) == 0;
  cached.picture = picture;
  if (cached.unchanged) return true;
  cached.start = start;
  std::memcpy(cached.cells, now, row_bytes);
  cached.blinks = false;
  for (size_t i = 1; i < row_bytes; i += 2) cached.blinks |= (now[i] & 0x80) != 0;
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
  uint32_t key = 0;       // the row's start and colour rules (run_key)
  uint32_t rendered = 0;  // bit g: glyph line g's run is drawn
  uint64_t id = 0;        // new each time the runs are begun afresh
  std::vector<uint8_t> dots;

  uint8_t* run(uint32_t glyph_line) {
    const size_t needed = (glyph_line + 1) * run_stride;
    if (dots.size() < needed) dots.resize(needed);
    return dots.data() + glyph_line * run_stride;
  }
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
  // What each line of the picture holds: a glyph line of a drawn row, at a shift (id 0: none).
  struct Line {
    uint64_t runs_id = 0;
    uint32_t glyph_line = 0;
    int shift = 0;
    bool operator==(const Line&) const = default;
  };
  Line lines[frame_height];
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
      for (Memory::Line& line : m.lines) line = {};
    }
    m.have_previous = m.previous_blank = true;
    for (const auto& [key, index] : m.previous_runs) m.spare_runs.push_back(index);
    m.previous_runs.clear();
    m.span_count[m.current] = 0;
    return m.picture;
  }
  const bool hidden = (s.mode_control & 0x08) != 0 && s.blink_phase >= 16;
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
    span_runs[i] = -1;
    for (const auto& [k, index] : m.current_runs) {
      if (k == key) span_runs[i] = index;
    }
    if (span_runs[i] >= 0) continue;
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
      m.runs[span_runs[i]].rendered = 0;
      m.runs[span_runs[i]].id = ++m.runs_begun;
    }
    m.current_runs.emplace_back(key, span_runs[i]);
  }
  for (const auto& [key, index] : m.previous_runs) {
    if (index >= 0) m.spare_runs.push_back(index);
  }
  std::swap(m.previous_runs, m.current_runs);
  // Nothing the picture shows has changed: it stands as it is.
  if (same_picture) return m.picture;

  RowCells cells;
  for (int i = 0; i < count; ++i) {
    const Span& span = spans[i];
    RowRuns& runs = m.runs[span_runs[i]];
    // The span's glyph lines not drawn yet, as one block of runs (drawn lines come in runs of
    // whole spans, so the missing ones are a block too, or the whole span).
    const uint32_t wanted = ((span.lines >= 32 ? ~0u : (1u << span.lines) - 1)) << span.first_glyph;
    if ((runs.rendered & wanted) != wanted) {
      load_row(s, text_memory, span.start, cells);
      runs.run(span.first_glyph + span.lines - 1);
      draw_runs(cells, span.first_glyph, span.lines, runs.run(span.first_glyph));
      runs.rendered |= wanted;
      lines_composed_ += static_cast<int>(span.lines);
    }
    // A line that already holds this glyph line of these runs at this shift stays.
    for (uint32_t n = 0; n < span.lines; ++n) {
      const Memory::Line line{runs.id, span.first_glyph + n, span.shift};
      if (m.lines[span.first_y + n] == line) continue;
      m.lines[span.first_y + n] = line;
      copy_line(&m.picture.pixels[static_cast<size_t>(span.first_y + n) * frame_width],
                runs.run(span.first_glyph + n), span.shift);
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
      const uint32_t cell = (source.row_start + run_dot / cell_dots) % text_cells;
      const CellColours colours = cell_colours(s, text_memory[2 * cell + 1]);
      view.cells[row * screen_columns + column] = {text_memory[2 * cell], colours.foreground,
                                                   colours.background};
    }
  }
  return view;
}
