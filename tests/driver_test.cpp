// The show's driver on a fresh machine: the order of the scenes, the key, the shut-down.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "app/loader.h"
#include "driver/demo.h"
#include "platform/machine.h"
#include "scenes/credits.h"
#include "scenes/fx.h"
#include "scenes/logo.h"

namespace {

// Presses scripted keys and looks at the machine at the status checks that begin chosen passes.
class ScriptedHost : public MachineHost {
 public:
  std::map<int32_t, std::vector<uint8_t>> keys_at;
  std::map<int32_t, std::function<void(Machine&)>> checks_at;
  std::string output;
  int32_t last_pass = -1;

  void console_status_check(Machine& machine, int32_t pass) override {
    last_pass = pass;
    if (auto it = checks_at.find(pass); it != checks_at.end()) it->second(machine);
    if (auto it = keys_at.find(pass); it != keys_at.end()) {
      for (uint8_t key : it->second) machine.push_key(key);
    }
  }
  void console_output(std::string_view text) override { output += text; }
};

}  // namespace

TEST(Driver, FullShowRunsEachSceneItsTicksWithEachEnterRightAfter) {
  ScriptedHost host;
  bool checked_1261 = false, checked_4262 = false;
  host.checks_at[1261] = [&](Machine& m) {
    checked_1261 = true;
    EXPECT_EQ(logo.logo_frame, 1261);
    EXPECT_EQ(fx.fx_frame, 0) << "fx_enter ran, no fx tick yet";
    EXPECT_EQ(fx.wave_phase, 144);
    EXPECT_EQ(m.vga().display_state().start_address, 0x2000);
  };
  host.checks_at[4262] = [&](Machine& m) {
    checked_4262 = true;
    EXPECT_EQ(fx.fx_frame, 3001);
    EXPECT_EQ(credits.credits_frame, 0) << "credits_enter ran, no credits tick yet";
    EXPECT_EQ(m.vga().display_state().line_compare, 511);
  };
  Machine machine(&host);
  std::vector<PortAccess> after_last_check;
  machine.set_port_recorder([&](const PortAccess& a) {
    if (a.pass == 7863) after_last_check.push_back(a);
  });
  EXPECT_EQ(run_intro(machine), 0);
  EXPECT_TRUE(checked_1261 && checked_4262);
  EXPECT_EQ(logo.logo_frame, 1261);
  EXPECT_EQ(fx.fx_frame, 3001);
  EXPECT_EQ(credits.credits_frame, 3601);
  EXPECT_EQ(host.last_pass, 7863) << "one more check after the last tick";
  for (const PortAccess& a : after_last_check) {
    EXPECT_FALSE(a.kind == AccessKind::in && a.port == 0x3DA && a.source == AccessSource::main)
        << "no retrace wait in the pass that only sees the show is done";
  }
  EXPECT_EQ(host.output, farewell_message);
  EXPECT_EQ(machine.frames_composed(), 7863u) << "one frame per pass";
}

TEST(Driver, KeysEndTheShowAtTheStartOfThePass) {
  struct Case {
    const char* name;
    int32_t pass;
    std::vector<uint8_t> keys;
    uint16_t logo_ticks;
    size_t keys_left;
  };
  const Case cases[] = {
      {"key before the first pass: no tick", 0, {'x'}, 0, 0},
      {"key during scene 0", 500, {'x'}, 500, 0},
      {"two-character key: only the zero is read", 300, {0x00, 0x3B}, 300, 1},
      {"key after the last tick stays unread", 7863, {'x'}, 1261, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host;
    host.keys_at[c.pass] = c.keys;
    Machine machine(&host);
    bool retrace_waited_after_key = false;
    machine.set_port_recorder([&](const PortAccess& a) {
      if (a.pass == c.pass && a.kind == AccessKind::in && a.port == 0x3DA &&
          a.source == AccessSource::main && c.pass < 7863) {
        retrace_waited_after_key = true;
      }
    });
    EXPECT_EQ(run_intro(machine), 0);
    EXPECT_EQ(logo.logo_frame, c.logo_ticks);
    EXPECT_EQ(machine.keys_waiting(), c.keys_left);
    EXPECT_EQ(host.last_pass, c.pass);
    EXPECT_FALSE(retrace_waited_after_key);
    EXPECT_EQ(host.output, farewell_message);
    // Shut-down: the speaker off, the timer given back, mode 3 again.
    EXPECT_EQ(machine.port61() & 0x03, 0);
    EXPECT_EQ(machine.pit().count(0), 65536u);
    EXPECT_EQ(machine.vga().graphics(0x06), 0x0E);
    EXPECT_EQ(machine.vga().crtc(0x13), 40);
  }
}

TEST(Driver, FarewellIsWrittenAfterTheFinalModeSet) {
  struct WatchingHost : MachineHost {
    Machine* machine = nullptr;
    bool reset_before_output = false;
    void console_output(std::string_view) override {
      const Vga& vga = machine->vga();
      reset_before_output = vga.graphics(0x06) == 0x0E && vga.crtc(0x13) == 40 &&
                            vga.display_state().start_address == 0 &&
                            vga.text_memory()[0x4000] == 0x20;
    }
    void console_status_check(Machine& m, int32_t pass) override {
      if (pass == 1300) m.push_key('q');
    }
  } host;
  Machine machine(&host);
  host.machine = &machine;
  EXPECT_EQ(run_intro(machine), 0);
  EXPECT_TRUE(host.reset_before_output);
}
