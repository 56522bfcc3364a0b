// The inspector: what the adapter and the timer are doing, beside the picture. The registers
// the show's tricks rest on, by their manual names, with their values and what they mean; a
// small map of the whole text memory with the part each region of the screen shows; the port
// writes of the last frame by the scan line they happened on, coloured by device; the pass, the
// scene, the virtual time and the frame count.
//
// The inspector watches the machine's port accesses and status checks; its owner asks it for a
// snapshot at each retrace (the state the frame shows) or at any stop (a paused pass), and draws
// the snapshot into a panel image of its own that any presenter can put beside the picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/inspector_image.h"
#include "platform/machine.h"
#include "platform/registers.h"

// A scene of the show by its name in the scene table, and the pass it begins at.
struct InspectorScene {
  std::string name;
  int32_t first_pass;
};

// The registers the inspector shows, as they stand at one moment.
struct RegisterValues {
  std::array<uint8_t, Crtc::count> crtc{};
  uint8_t attribute_mode_control = 0;    // Attribute 10h
  uint8_t horizontal_pixel_panning = 0;  // Attribute 13h
  uint8_t graphics_miscellaneous = 0;    // Graphics 06h
  uint32_t timer_divisor = 0;            // PIT channel 0's count as last written (1-65536)
  uint32_t speaker_divisor = 0;          // PIT channel 2's
  uint8_t system_control_b = 0;          // port 61h as written

  static RegisterValues of(const Machine& machine);
  uint16_t start_address() const {
    return static_cast<uint16_t>(crtc[Crtc::start_address_high] << 8 |
                                 crtc[Crtc::start_address_low]);
  }
  // 10 bits: 18h, Overflow (07h) bit 4 as bit 8, Maximum Scan Line (09h) bit 6 as bit 9.
  uint16_t line_compare() const {
    return static_cast<uint16_t>(crtc[Crtc::line_compare] | (crtc[Crtc::overflow] & 0x10) << 4 |
                                 (crtc[Crtc::maximum_scan_line] & 0x40) << 3);
  }
};

// One register as the panel and the memory picture's text show it.
struct RegisterLine {
  std::string name;     // "CRTC Start Address (0Ch/0Dh)"
  std::string value;    // "2000h"
  std::string meaning;  // "cell 8192: row 68, column 32"
};
std::vector<RegisterLine> describe_registers(const RegisterValues& registers);

// The nearest equal-tempered note (A4 = 440 Hz) of a frequency: "C5", "A#3"; empty out of range.
std::string note_name(double frequency_hz);

// The devices whose port writes the strip shows, one colour each.
enum class WriteDevice : uint8_t { crtc, attribute, other_vga, timer, speaker, pic };
inline constexpr int write_device_count = 6;
// The device a port belongs to, if it is one the strip shows.
std::optional<WriteDevice> write_device(uint16_t port);

struct StripWrite {
  uint16_t line;  // the scan line of the frame (0-448) at which the write began
  WriteDevice device;
  bool operator==(const StripWrite&) const = default;
};

struct InspectorSnapshot {
  int32_t pass = -1;  // the pass whose drawing is shown (-1 before the first)
  std::string scene;
  uint64_t frame = 0;  // retraces since power-on
  MachineTime time = 0;
  DisplayState display;
  RegisterValues registers;
  std::vector<uint8_t> text_memory;  // all 64 KiB
  // The port writes of the last whole frame before the snapshot (its lines 0-448), in order.
  uint64_t strip_frame = 0;
  std::vector<StripWrite> writes;
};

class Inspector : public MachineObserver {
 public:
  // Watches `machine` from now on; `pass` is the pass the show is in now (-1 before the first
  // status check).
  Inspector(Machine& machine, std::vector<InspectorScene> scenes, int32_t pass);
  ~Inspector();
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  // What a retrace's frame shows: its display state and memory, the registers at its moment.
  InspectorSnapshot snapshot(const RetraceFrame& frame);
  // The machine as it stands now, e.g. stopped at the status check that begins a pass: the
  // display the next frame will show, and the pass just done.
  InspectorSnapshot snapshot_now();

  void on_port_access(const PortAccess& access) override;
  void on_status_check(Machine& machine) override;

 private:
  InspectorSnapshot take(MachineTime time, const DisplayState& display, const uint8_t* memory,
                         uint64_t frame, int32_t pass);
  // The frame that `time` falls in becomes the current one; the one before is the last whole.
  void roll_to(uint64_t frame);

  Machine& machine_;
  std::vector<InspectorScene> scenes_;
  int32_t pass_;
  uint64_t writes_frame_ = 0;  // the frame whose writes are being gathered
  std::vector<StripWrite> writes_;
  std::optional<uint64_t> partial_frame_;  // the frame watched from its middle, if any
  std::optional<uint64_t> last_frame_;     // the last whole frame gathered, if any
  std::vector<StripWrite> last_writes_;
};

// The scan line of the frame at `time` (0-448; 412 and 413 are the vertical retrace).
inline uint16_t scan_line_at(MachineTime time) {
  return static_cast<uint16_t>(time % units_per_frame / units_per_line);
}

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
// The first line of the frame in the lower region, for the marker on the picture; none
// without a split.
std::optional<int> split_marker_line(const DisplayState& display);
// The marker's colour: the lower region's outline colour.
inline constexpr Rgb split_marker_colour = lower_region_colour;
