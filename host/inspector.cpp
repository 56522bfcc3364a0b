#include "host/inspector.h"

#include <algorithm>
#include <cmath>

#include "host/memory_shot.h"
#include "platform/font.h"
#include "platform/registers.h"

namespace {

// Numbers as the panel writes them. No printf: the web player carries this code, and printf's
// formatting is larger than the rest of it.
std::string dec(uint64_t value) {
  return std::to_string(value);
}

std::string hex(uint32_t value, int digits) {
  static constexpr char digit[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<size_t>(i)] = digit[value & 15];
  return text + "h";
}

std::string hex2(uint32_t value) {
  return hex(value & 0xFF, 2);
}

// `value` rounded to `decimals` places.
std::string fixed(double value, int decimals) {
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const auto scaled = static_cast<uint64_t>(std::llround(value * static_cast<double>(scale)));
  std::string fraction = dec(scaled % scale);
  fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
  return dec(scaled / scale) + (decimals > 0 ? "." + fraction : "");
}

const char* on_off(bool on) {
  return on ? "on" : "off";
}

}  // namespace

std::string note_name(double frequency_hz) {
  if (!(frequency_hz >= 16.0 && frequency_hz <= 20000.0)) return {};
  static const char* const names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                        "F#", "G",  "G#", "A",  "A#", "B"};
  // Semitones from C0; A4 is 57.
  const int semitone = static_cast<int>(std::lround(12.0 * std::log2(frequency_hz / 440.0))) + 57;
  return std::string(names[semitone % 12]) + std::to_string(semitone / 12);
}

std::vector<RegisterLine> describe_registers(const RegisterValues& r) {
  std::vector<RegisterLine> lines;
  const uint32_t row_cells = 2u * r.crtc[Crtc::offset];
  const uint16_t start = r.start_address();
  lines.push_back({"CRTC Start Address (0Ch/0Dh)", hex(start, 4),
                   row_cells == 0 ? "cell " + dec(start)
                                  : "cell " + dec(start) + ": row " + dec(start / row_cells) +
                                        ", column " + dec(start % row_cells)});
  lines.push_back(
      {"CRTC Offset (13h)", hex2(r.crtc[Crtc::offset]), "rows of " + dec(row_cells) + " cells"});
  const uint8_t preset = r.crtc[Crtc::preset_row_scan];
  lines.push_back({"CRTC Preset Row Scan (08h)", hex2(preset),
                   "row scan " + dec(PresetRowScan::row_scan.of(preset)) + ", byte panning " +
                       dec(PresetRowScan::byte_panning.of(preset))});
  const uint8_t max_scan = r.crtc[Crtc::maximum_scan_line];
  const std::string bit9 = dec((max_scan & MaximumScanLine::line_compare_bit9) != 0);
  lines.push_back({"CRTC Maximum Scan Line (09h)", hex2(max_scan),
                   "cells " + dec(MaximumScanLine::maximum_scan_line.of(max_scan) + 1) +
                       " lines high, line compare bit 9 = " + bit9});
  const uint16_t compare = r.line_compare();
  const std::string line = "line " + dec(compare) + " (07h bit 4 = " +
                           dec((r.crtc[Crtc::overflow] & Overflow::line_compare_bit8) != 0) +
                           ", 09h bit 6 = " + bit9 + ")";
  lines.push_back({"CRTC Line Compare (18h)", hex2(r.crtc[Crtc::line_compare]),
                   compare < frame_height - 1 ? line + ": split from line " + dec(compare + 1)
                                              : line + ": no split"});
  const uint8_t mode = r.attribute_mode_control;
  lines.push_back(
      {"Attribute Mode Control (10h)", hex2(mode),
       std::string("line graphics ") + on_off(mode & AttributeModeControl::line_graphics) +
           ", blink " + on_off(mode & AttributeModeControl::blink) + ", " +
           (mode & AttributeModeControl::pixel_panning_mode ? "panning above the split only"
                                                            : "panning on the whole screen")});
  const uint8_t panning = r.horizontal_pixel_panning;
  const int pixel_shift = HorizontalPelPanning::pixel_shift.of(panning);
  const int shift = pixel_shift <= 7 ? pixel_shift + 1 : 0;
  lines.push_back({"Attribute Horizontal Pixel Panning (13h)", hex2(panning),
                   dec(shift) + (shift == 1 ? " dot" : " dots") + " shifted left"});
  static const char* const maps[4] = {"A0000h-BFFFFh, 128 KiB", "A0000h-AFFFFh, 64 KiB",
                                      "B0000h-B7FFFh, 32 KiB", "B8000h-BFFFFh, 32 KiB"};
  const uint8_t misc = r.graphics_miscellaneous;
  lines.push_back({"Graphics Miscellaneous (06h)", hex2(misc),
                   "memory map " + dec((misc >> 2) & 3) + ": " + maps[(misc >> 2) & 3]});
  lines.push_back({"Timer channel 0 divisor", dec(r.timer_divisor),
                   hex(r.timer_divisor & 0xFFFF, 4) + ": the system timer at " +
                       fixed(static_cast<double>(pit_clock_hz) / r.timer_divisor, 2) + " Hz"});
  const double tone_hz = static_cast<double>(pit_clock_hz) / r.speaker_divisor;
  const std::string note = note_name(tone_hz);
  lines.push_back({"Timer channel 2 divisor", dec(r.speaker_divisor),
                   hex(r.speaker_divisor & 0xFFFF, 4) + ": " + fixed(tone_hz, 1) + " Hz, " +
                       (note.empty() ? "no note" : note)});
  const uint8_t port = r.system_control_b;
  const bool gate = (port & SystemControlB::timer2_gate) != 0;
  const bool data = (port & SystemControlB::speaker_data) != 0;
  lines.push_back({"System control port B (61h)", hex2(port),
                   std::string("timer 2 gate ") + on_off(gate) + ", speaker data " + on_off(data) +
                       ": " +
                       (gate && data ? "the speaker follows channel 2" : "the speaker is off")});
  return lines;
}

// --- the panel ---

namespace {

constexpr Rgb panel_background{16, 16, 24};
constexpr Rgb text_colour{220, 220, 220};
constexpr Rgb meaning_colour{150, 150, 170};
constexpr Rgb value_colour{255, 255, 255};
constexpr int text_x = 8;
constexpr int text_top = 8;
constexpr int line_height = 16;
constexpr int value_column = 43;  // characters

constexpr int map_x = inspector_graphics_x;
constexpr int map_top = 28;
constexpr int map_width = 160;
constexpr int map_height = 480;

constexpr int strip_x = 712;
constexpr int strip_top = 28;
constexpr int strip_column = 13;

constexpr Rgb device_colours[write_device_count] = {
    {255, 255, 85},   // CRTC
    {255, 85, 255},   // attribute controller
    {170, 170, 170},  // the VGA's other ports (sequencer, graphics, DAC)
    {85, 255, 255},   // timer
    {85, 255, 85},    // speaker (61h)
    {255, 85, 85},    // 8259
};
constexpr const char* device_names[write_device_count] = {"CRTC",  "attribute", "other VGA",
                                                          "timer", "61h",       "8259"};

std::string header_line(const InspectorSnapshot& s) {
  return "pass " + std::to_string(s.pass) + " \xFA " + s.scene;
}
std::string time_line(const InspectorSnapshot& s) {
  return "frame " + dec(s.frame) + " \xFA " + fixed(seconds(s.time), 3) + " s virtual time";
}

// Which glyphs have any dot: a cell of one of them shows its foreground in the map.
const std::array<bool, 256>& glyph_has_dots() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
      for (int line = 0; line < 16; ++line) t[c] = t[c] || font_8x16[c * 16 + line] != 0;
    }
    return t;
  }();
  return table;
}

void draw_memory_map(RgbaImage& panel, const InspectorSnapshot& s) {
  const DisplayState& d = s.display;
  const uint32_t row_cells = memory_row_cells(d);
  const int rows = static_cast<int>((text_cells + row_cells - 1) / row_cells);
  const int columns = std::min(static_cast<int>(row_cells), map_width);
  // Scrolled with the start address when the whole memory does not fit.
  const int start_row = static_cast<int>(d.start_address % text_cells / row_cells);
  const int top = std::clamp(start_row - map_height / 4, 0, std::max(rows - map_height, 0));
  const int shown_rows = std::min(rows - top, map_height);
  draw_text(panel, map_x, text_top, "text memory", text_colour, panel_background);
  outline_rect(panel, map_x, map_top, columns, shown_rows, 1, {60, 60, 70});

  const bool blink = (d.mode_control & 0x08) != 0;
  for (int row = 0; row < shown_rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const size_t cell = static_cast<size_t>(top + row) * row_cells + static_cast<size_t>(column);
      if (cell >= text_cells) continue;
      const uint8_t character = s.text_memory[2 * cell];
      const uint8_t attribute = s.text_memory[2 * cell + 1];
      const uint8_t background = blink ? (attribute >> 4) & 7 : attribute >> 4;
      const bool hidden = blink && (attribute & 0x80) != 0 && d.blink_phase >= 16;
      const bool shows_foreground = glyph_has_dots()[character] && !hidden;
      panel.set(map_x + column, map_top + row,
                d.palette[shows_foreground ? attribute & 0x0F : background]);
    }
  }
  // The regions' cells, outlined a dot outside: each of their cells marks its neighbours that
  // are not theirs.
  for (const ShownRegion& region : shown_regions(d)) {
    std::vector<bool> inside(text_cells, false);
    std::vector<uint32_t> cells;
    for (const MemorySpan& span : region_spans(d, region, row_cells)) {
      const uint32_t row = static_cast<uint32_t>(span.line / memory_cell_height);
      for (int column = span.first_dot / memory_cell_width;
           column <= (span.end_dot - 1) / memory_cell_width; ++column) {
        const uint32_t cell = row * row_cells + static_cast<uint32_t>(column);
        if (cell >= text_cells || inside[cell]) continue;
        inside[cell] = true;
        cells.push_back(cell);
      }
    }
    const Rgb colour = region.lower ? lower_region_colour : upper_region_colour;
    for (const uint32_t cell : cells) {
      const int row = static_cast<int>(cell / row_cells);
      const int column = static_cast<int>(cell % row_cells);
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = row + dr;
          const int k = column + dc;
          if (r - top < -1 || r - top > shown_rows || k < -1 || k > columns) continue;
          const bool neighbour_inside =
              r >= 0 && k >= 0 && k < static_cast<int>(row_cells) &&
              static_cast<uint32_t>(r) * row_cells + static_cast<uint32_t>(k) < text_cells &&
              inside[static_cast<uint32_t>(r) * row_cells + static_cast<uint32_t>(k)];
          if (!neighbour_inside) panel.set(map_x + k, map_top + r - top, colour);
        }
      }
    }
  }
}

void draw_strip(RgbaImage& panel, const InspectorSnapshot& s) {
  const int width = strip_column * write_device_count;
  draw_text(panel, strip_x, text_top, "writes", text_colour, panel_background);
  for (int line = 0; line < static_cast<int>(lines_per_frame); ++line) {
    Rgb shade = line < frame_height ? Rgb{44, 44, 52} : Rgb{26, 26, 30};
    if (line >= static_cast<int>(retrace_first_line) &&
        line <= static_cast<int>(retrace_last_line)) {
      shade = {90, 40, 40};
    }
    fill_rect(panel, strip_x, strip_top + line, width, 1, shade);
  }
  if (const std::optional<int> split = split_marker_line(s.display)) {
    fill_rect(panel, strip_x - 3, strip_top + *split, width + 6, 1, split_marker_colour);
  }
  for (const StripWrite& write : s.writes) {
    const int device = static_cast<int>(write.device);
    fill_rect(panel, strip_x + device * strip_column + 1, strip_top + write.line, strip_column - 2,
              1, device_colours[device]);
  }
  draw_text(panel, strip_x, strip_top + lines_per_frame + 4, "0-448", meaning_colour,
            panel_background);
}

}  // namespace

std::vector<std::string> inspector_text(const InspectorSnapshot& s) {
  std::vector<std::string> lines = {header_line(s), time_line(s), ""};
  for (const RegisterLine& r : describe_registers(s.registers)) {
    std::string line = r.name;
    line.resize(std::max<size_t>(line.size() + 1, value_column), ' ');
    lines.push_back(line + r.value);
    lines.push_back("  " + r.meaning);
  }
  return lines;
}

std::optional<int> split_marker_line(const DisplayState& display) {
  if (display.line_compare >= frame_height - 1) return std::nullopt;
  return display.line_compare + 1;
}

namespace {

// The lines of text, and the strip's legend below them, each cleared and drawn again only where
// it differs from `before` (all of them with none).
void draw_text_lines(RgbaImage& panel, const std::vector<std::string>& lines,
                     const std::vector<std::string>* before) {
  int y = text_top;
  for (size_t i = 0; i < lines.size(); ++i, y += line_height) {
    if (before != nullptr && i < before->size() && (*before)[i] == lines[i]) continue;
    if (before != nullptr)
      fill_rect(panel, text_x, y, map_x - text_x - 1, line_height, panel_background);
    const bool value_line = i >= 3 && (i - 3) % 2 == 0;
    const bool meaning_line = i >= 3 && !value_line;
    if (value_line) {
      const std::string& line = lines[i];
      draw_text(panel, text_x, y, line.substr(0, value_column), text_colour, panel_background);
      draw_text(panel, text_x + value_column * 8, y, line.substr(value_column), value_colour,
                panel_background);
    } else {
      draw_text(panel, text_x, y, lines[i], meaning_line ? meaning_colour : text_colour,
                panel_background);
    }
  }
}

// The strip's legend under `lines` text lines: which frame, the devices' colours, the outlines.
void draw_legend(RgbaImage& panel, size_t lines, uint64_t strip_frame) {
  int y = text_top + static_cast<int>(lines) * line_height + line_height / 2;
  int x = text_x;
  fill_rect(panel, text_x, y, map_x - text_x - 1, line_height, panel_background);
  draw_text(panel, x, y, "port writes of frame " + dec(strip_frame) + " by scan line:", text_colour,
            panel_background);
  y += line_height;
  for (int device = 0; device < write_device_count; ++device) {
    fill_rect(panel, x, y + 4, 8, 8, device_colours[device]);
    x = draw_text(panel, x + 12, y, device_names[device], text_colour, panel_background) + 12;
  }
  y += line_height;
  draw_text(panel, text_x, y, "outlined: the upper region, the lower region (split)",
            meaning_colour, panel_background);
  fill_rect(panel, text_x + 8 * 10, y + 15, 8 * 16, 1, upper_region_colour);
  fill_rect(panel, text_x + 8 * 28, y + 15, 8 * 16, 1, lower_region_colour);
}

}  // namespace

RgbaImage draw_inspector_panel(const InspectorSnapshot& s) {
  InspectorPanel panel;
  return panel.draw(s);
}

const RgbaImage& InspectorPanel::draw(const InspectorSnapshot& s) {
  std::vector<std::string> lines = inspector_text(s);
  const bool whole = image_.width == 0 || lines.size() != lines_.size();
  if (whole) image_ = RgbaImage(inspector_panel_width, inspector_panel_height, panel_background);
  draw_text_lines(image_, lines, whole ? nullptr : &lines_);
  if (whole || s.strip_frame != strip_frame_) draw_legend(image_, lines.size(), s.strip_frame);
  // The map and the strip, cleared to the panel where they are drawn (their outlines a dot
  // outside) when what they show changed.
  if (whole || !(s.display == map_display_) || s.text_memory != map_memory_) {
    if (!whole)
      fill_rect(image_, map_x - 1, map_top - 1, map_width + 2, map_height + 2, panel_background);
    draw_memory_map(image_, s);
    map_display_ = s.display;
    map_memory_ = s.text_memory;
  }
  const std::optional<int> split = split_marker_line(s.display);
  if (whole || s.writes != strip_writes_ || split != strip_split_) {
    if (!whole) {
      fill_rect(image_, strip_x - 3, strip_top, strip_column * write_device_count + 6,
                static_cast<int>(lines_per_frame), panel_background);
    }
    draw_strip(image_, s);
    strip_writes_ = s.writes;
    strip_split_ = split;
  }
  lines_ = std::move(lines);
  strip_frame_ = s.strip_frame;
  return image_;
}
