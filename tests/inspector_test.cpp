// The inspector: the register values its panel shows at a stopped pass against the last writes
// of the port trace, and its strip of port writes by scan line against the trace of one frame.
#include "host/inspector.h"

#include <gtest/gtest.h>

#include <map>

#include "app/loader.h"
#include "host/show_script.h"
#include "live/replay.h"
#include "platform/machine.h"

namespace {

// The registers as the port writes since power-on leave them, worked out from the accesses
// alone: CRTC and Graphics index and data, the attribute controller's flip-flop (reset by each
// read of 3DAh), the timer's counts by the access mode of 43h, port 61h.
class LastWrites : public MachineObserver {
 public:
  explicit LastWrites(Machine& machine) : machine_(machine) {
    const Vga& vga = machine.vga();
    for (uint8_t i = 0; i < Crtc::count; ++i) crtc[i] = vga.crtc(i);
    for (uint8_t i = 0; i < Attribute::count; ++i) attribute[i] = vga.attribute(i);
    for (uint8_t i = 0; i < Graphics::count; ++i) graphics[i] = vga.graphics(i);
    divisor[0] = machine.pit().timer_divisor();
    divisor[2] = machine.pit().speaker_divisor();
    port61 = machine.speaker().port_value();
    machine.attach(*this, {.ports = true});
  }
  ~LastWrites() { machine_.detach(*this); }

  void on_port_access(const PortAccess& a) override {
    // The writes of the current frame and the one before.
    if (a.kind != AccessKind::in) {
      const uint64_t frame = a.time / units_per_frame;
      std::erase_if(writes,
                    [frame](const PortAccess& w) { return w.time / units_per_frame + 1 < frame; });
      writes.push_back(a);
    }
    const auto byte = static_cast<uint8_t>(a.value);
    if (a.kind == AccessKind::in) {
      if (a.port == 0x3DA) attribute_data_next_ = false;
      return;
    }
    if (a.kind == AccessKind::outw) {
      if (a.port == 0x3D4) crtc[a.value & 0xFF] = static_cast<uint8_t>(a.value >> 8);
      if (a.port == 0x3CE) graphics[a.value & 0xFF] = static_cast<uint8_t>(a.value >> 8);
      return;
    }
    switch (a.port) {
      case 0x3D4:
        crtc_index_ = byte;
        break;
      case 0x3D5:
        if (crtc_index_ < Crtc::count) crtc[crtc_index_] = byte;
        break;
      case 0x3CE:
        graphics_index_ = byte;
        break;
      case 0x3CF:
        if (graphics_index_ < Graphics::count) graphics[graphics_index_] = byte;
        break;
      case 0x3C0:
        if (attribute_data_next_ && attribute_index_ < Attribute::count) {
          attribute[attribute_index_] = byte;
        } else if (!attribute_data_next_) {
          attribute_index_ = byte & 0x1F;
        }
        attribute_data_next_ = !attribute_data_next_;
        break;
      case 0x43: {
        const int channel = byte >> 6;
        const int access = (byte >> 4) & 3;
        if (access != 0 && channel != 3) {
          access_[channel] = access;
          low_next_[channel] = true;
        }
        break;
      }
      case 0x40:
      case 0x42: {
        const int channel = a.port - 0x40;
        uint32_t count = 0;
        if (access_[channel] == 1) count = byte;
        if (access_[channel] == 2) count = byte << 8;
        if (access_[channel] == 3) {
          low_next_[channel] = !low_next_[channel];
          if (!low_next_[channel]) {
            low_byte_[channel] = byte;
            break;
          }
          count = low_byte_[channel] | byte << 8;
        }
        divisor[channel] = count == 0 ? 65536 : count;
        break;
      }
      case 0x61:
        port61 = byte;
        break;
      default:
        break;
    }
  }

  std::array<uint8_t, Crtc::count> crtc{};
  std::array<uint8_t, Attribute::count> attribute{};
  std::array<uint8_t, Graphics::count> graphics{};
  uint32_t divisor[3] = {};
  uint8_t port61 = 0;
  std::vector<PortAccess> writes;

 private:
  Machine& machine_;
  uint8_t crtc_index_ = 0, graphics_index_ = 0, attribute_index_ = 0;
  bool attribute_data_next_ = false;
  int access_[3] = {3, 3, 3};
  bool low_next_[3] = {true, true, true};
  uint8_t low_byte_[3] = {};
};

std::string hex(const char* pattern, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The values the panel's text shows, by register name.
std::map<std::string, std::string> shown_values(const InspectorSnapshot& snapshot) {
  std::map<std::string, std::string> values;
  for (const std::string& line : inspector_text(snapshot)) {
    const size_t gap = line.find("  ");
    if (gap == 0 || gap == std::string::npos) continue;
    const size_t value = line.find_first_not_of(' ', gap);
    values[line.substr(0, gap)] = line.substr(value);
  }
  return values;
}

TEST(Inspector, ShowsTheRegistersAsTheTracesLastWritesLeftThem) {
  Machine machine;
  LastWrites trace(machine);
  load_intro(machine);
  PassCounter passes(machine);
  Inspector inspector(machine, show_facts().scenes);
  struct Case {
    int32_t pass;  // stopped at the status check that begins it
    const char* scene;
  };
  const Case cases[] = {
      {120, "Quarnel intro screen"},
      {1262, "Main screen with fx"},
      {2001, "Main screen with fx"},
      {4263, "Awesome vertical scrolling credits screen"},
      {6170, "Awesome vertical scrolling credits screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    ASSERT_EQ(passes.run_to_pass(c.pass), Machine::StepEnd::reached);
    const InspectorSnapshot s = inspector.snapshot_now();
    EXPECT_EQ(s.pass, c.pass - 1);
    EXPECT_EQ(s.scene, c.scene);
    std::map<std::string, std::string> shown = shown_values(s);
    EXPECT_EQ(shown["CRTC Start Address (0Ch/0Dh)"],
              hex("%04Xh", trace.crtc[0x0C] << 8 | trace.crtc[0x0D]));
    EXPECT_EQ(shown["CRTC Offset (13h)"], hex("%02Xh", trace.crtc[0x13]));
    EXPECT_EQ(shown["CRTC Preset Row Scan (08h)"], hex("%02Xh", trace.crtc[0x08]));
    EXPECT_EQ(shown["CRTC Maximum Scan Line (09h)"], hex("%02Xh", trace.crtc[0x09]));
    EXPECT_EQ(shown["CRTC Line Compare (18h)"], hex("%02Xh", trace.crtc[0x18]));
    EXPECT_EQ(shown["Attribute Mode Control (10h)"], hex("%02Xh", trace.attribute[0x10]));
    EXPECT_EQ(shown["Attribute Horizontal Pixel Panning (13h)"],
              hex("%02Xh", trace.attribute[0x13]));
    EXPECT_EQ(shown["Graphics Miscellaneous (06h)"], hex("%02Xh", trace.graphics[0x06]));
    EXPECT_EQ(shown["Timer channel 0 divisor"], std::to_string(trace.divisor[0]));
    EXPECT_EQ(shown["Timer channel 2 divisor"], std::to_string(trace.divisor[2]));
    EXPECT_EQ(shown["System control port B (61h)"], hex("%02Xh", trace.port61));
    // The line compare's ten bits, as a scan line.
    const int line_compare =
        trace.crtc[0x18] | (trace.crtc[0x07] & 0x10) << 4 | (trace.crtc[0x09] & 0x40) << 3;
    EXPECT_EQ(s.registers.line_compare(), line_compare);
  }
}

TEST(Inspector, StripHoldsTheLastWholeFramesWritesByScanLine) {
  Machine machine;
  LastWrites trace(machine);
  load_intro(machine);
  PassCounter passes(machine);
  Inspector inspector(machine, show_facts().scenes);
  for (const int32_t pass : {2000, 5000}) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(passes.run_to_pass(pass), Machine::StepEnd::reached);
    const InspectorSnapshot s = inspector.snapshot_now();
    EXPECT_EQ(s.strip_frame, machine.now() / units_per_frame - 1);
    std::vector<StripWrite> expected;
    std::map<WriteDevice, int> devices;
    for (const PortAccess& a : trace.writes) {
      if (a.time / units_per_frame != s.strip_frame) continue;
      const std::optional<WriteDevice> device = write_device(a.port);
      ASSERT_TRUE(device) << std::hex << a.port;
      expected.push_back(
          {static_cast<uint16_t>(a.time % units_per_frame / units_per_line), *device});
      ++devices[*device];
    }
    EXPECT_EQ(s.writes, expected);
    // A frame of the show: the scene's registers and the timer interrupt's divisor and end of
    // interrupt.
    EXPECT_GT(devices[WriteDevice::timer], 0);
    EXPECT_GT(devices[WriteDevice::pic], 0);
    EXPECT_GT(devices[WriteDevice::crtc] + devices[WriteDevice::attribute], 0);
  }
}

// A seek replays to its pass unwatched; an open inspector is attached two passes before, in the
// middle of a frame. That frame is never shown as a whole one (before the first whole frame the
// strip is the frame so far), and at the pass the strip is the last whole frame's writes.
TEST(Inspector, WatchedFromTwoPassesBeforeHasTheLastWholeFrameAtThePass) {
  for (const int32_t pass : {2000, 5000}) {
    SCOPED_TRACE(pass);
    Machine machine;
    load_intro(machine);
    replay_unheard(machine, pass - 2);
    LastWrites trace(machine);
    Inspector inspector(machine, show_facts().scenes);
    replay_unheard(machine, pass - 1);
    EXPECT_EQ(inspector.snapshot_now().strip_frame, machine.now() / units_per_frame);
    replay_unheard(machine, pass);
    const InspectorSnapshot s = inspector.snapshot_now();
    EXPECT_EQ(s.strip_frame, machine.now() / units_per_frame - 1);
    std::vector<StripWrite> expected;
    for (const PortAccess& a : trace.writes) {
      if (a.time / units_per_frame != s.strip_frame) continue;
      expected.push_back({scan_line_at(a.time), *write_device(a.port)});
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(s.writes, expected);
  }
}

// The panel drawn frame after frame, only what changed each time, is the panel drawn whole: across
// scene changes, the fx scene's moving memory and the credits' scrolling.
TEST(Inspector, APanelDrawnFrameAfterFrameIsThePanelDrawnWhole) {
  Machine machine;
  load_intro(machine);
  replay_unheard(machine, 1255);
  Inspector inspector(machine, show_facts().scenes);
  InspectorPanel panel;
  int frames = 0;
  const auto compare_until = [&](int32_t pass) {
    while (machine.pass() < pass) {
      ASSERT_EQ(machine.run_to_next_frame(), Machine::StepEnd::reached);
      const InspectorSnapshot s = inspector.snapshot_now();
      const RgbaImage& drawn = panel.draw(s);
      ASSERT_TRUE(drawn.rgba == draw_inspector_panel(s).rgba) << "at pass " << machine.pass();
      ++frames;
    }
  };
  compare_until(1275);
  replay_unheard(machine, 4255);
  compare_until(4275);
  EXPECT_GE(frames, 38);
}

TEST(Inspector, NoteNames) {
  struct Case {
    double hz;
    const char* note;
  };
  const Case cases[] = {{440.0, "A4"},   {261.63, "C4"}, {1175.5, "D6"}, {49.0, "G1"},
                        {466.16, "A#4"}, {66287.9, ""},  {10.0, ""}};
  for (const Case& c : cases) EXPECT_EQ(note_name(c.hz), c.note) << c.hz;
}

}  // namespace
