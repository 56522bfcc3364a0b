// The inspector's panel: what the adapter and the timer are doing, beside the picture. The
// registers the show's tricks rest on, by their manual names, with their values and what they mean;
// a small map of the whole text memory with the part each region of the screen shows; the port
// writes of the last frame by the scan line they happened on, coloured by device; the pass, the
// scene, the virtual time and the frame count.
//
// It draws a snapshot of the inspector's watch (live/inspector.h) into a panel image of its own
// that any presenter can put beside the picture, and as the text the page shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/inspector_image.h"
#include "live/inspector.h"

// One register as the panel and the memory picture's text show it.
struct RegisterLine {
  std::string name;     // "CRTC Start Address (0Ch/0Dh)"
  std::string value;    // "2000h"
  std::string meaning;  // "cell 8192: row 68, column 32"
};
std::vector<RegisterLine> describe_registers(const RegisterValues& registers);

// The nearest equal-tempered note (A4 = 440 Hz) of a frequency: "C5", "A#3"; empty out of range.
std::string note_name(double frequency_hz);

// --- the panel ---
inline constexpr int inspector_panel_width = 800;
inline constexpr int inspector_panel_height = 540;
// Where the text ends and the graphics (the memory map and the strip) begin, for a presenter
// that shows the text another way (the web page).
inline constexpr int inspector_graphics_x = 536;

// The panel's lines of text: the pass, scene, time and frame, then the registers.
std::vector<std::string> inspector_text(const InspectorSnapshot& snapshot);
// The whole panel, inspector_panel_width x inspector_panel_height.
RgbaImage draw_inspector_panel(const InspectorSnapshot& snapshot);

// The same panel, drawn for one snapshot after another: each time only the lines, the memory map
// and the strip that changed since the last are drawn again (a frame changes a few lines).
class InspectorPanel {
 public:
  const RgbaImage& draw(const InspectorSnapshot& snapshot);

 private:
  RgbaImage image_;
  std::vector<std::string> lines_;
  uint64_t strip_frame_ = 0;
  DisplayState map_display_;
  std::vector<uint8_t> map_memory_;
  std::vector<StripWrite> strip_writes_;
  std::optional<int> strip_split_;
};
// The first line of the frame in the lower region, for the marker on the picture; none
// without a split.
std::optional<int> split_marker_line(const DisplayState& display);
// The marker's colour: the lower region's outline colour.
inline constexpr Rgb split_marker_colour = lower_region_colour;
