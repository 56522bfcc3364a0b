// The inspector's watch on a machine: what the adapter and the timer are doing with each frame.
// The registers the show's tricks rest on, the whole text memory, the port writes of the last
// whole frame by the scan line they happened on, the pass, the scene, the virtual time and the
// frame count. A live show takes a snapshot with each frame it keeps while the inspector is open
// (live_show.h); the panel that shows one is drawn above (host/inspector.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "live/show_facts.h"
#include "platform/machine.h"
#include "platform/registers.h"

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
    return static_cast<uint16_t>(
        crtc[Crtc::line_compare] | (crtc[Crtc::overflow] & Overflow::line_compare_bit8) << 4 |
        (crtc[Crtc::maximum_scan_line] & MaximumScanLine::line_compare_bit9) << 3);
  }
};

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
  // Watches `machine` from now on.
  Inspector(Machine& machine, std::vector<ShowScene> scenes);
  ~Inspector();
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  // What a retrace's frame shows: its display state and memory, the registers at its moment.
  InspectorSnapshot snapshot(const RetraceFrame& frame);
  // The machine as it stands now, e.g. stopped at the status check that begins a pass: the
  // display the next frame will show, and the pass just done.
  InspectorSnapshot snapshot_now();

  void on_port_access(const PortAccess& access) override;

 private:
  InspectorSnapshot take(MachineTime time, const DisplayState& display, const uint8_t* memory,
                         uint64_t frame, int32_t pass);
  // The frame that `time` falls in becomes the current one; the one before is the last whole.
  void roll_to(uint64_t frame);

  Machine& machine_;
  std::vector<ShowScene> scenes_;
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
