// The show's driver on a fresh machine: the order of the scenes, the key, the shut-down.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "app/loader.h"
#include "driver/demo.h"
#include "machine_fixture.h"
#include "platform/machine.h"
#include "scenes/credits.h"
#include "scenes/fx.h"
#include "scenes/logo.h"

namespace {

// Presses scripted keys and looks at the machine at the status checks that begin chosen passes.
struct Script {
  std::map<int32_t, std::vector<uint8_t>> keys_at;
  std::map<int32_t, std::function<void(Machine&)>> checks_at;
  int32_t last_pass = -1;

  void at_status_check(Machine& machine, int32_t pass) {
    last_pass = pass;
    if (auto it = checks_at.find(pass); it != checks_at.end()) it->second(machine);
    if (auto it = keys_at.find(pass); it != keys_at.end()) {
      for (uint8_t key : it->second) machine.push_key(key);
    }
  }
};

// A run of the intro on `machine` under the script; the program's text.
std::string run_scripted(Machine& machine, Script& script) {
  const StatusChecks checks(machine,
                            [&](Machine& m, int32_t pass) { script.at_status_check(m, pass); });
  const ConsoleText console(machine);
  EXPECT_EQ(run_intro(machine), 0);
  return console.text();
}

}  // namespace

TEST(Driver, FullShowRunsEachSceneItsTicksWithEachEnterRightAfter) {
  Script host;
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
  Machine machine;
  const FrameWatch pictures(machine, true, [](const RetraceFrame&) {});
  std::vector<PortAccess> after_last_check;
  const PortWatch watch(machine, [&](const PortAccess& a) {
    if (host.last_pass == 7863) after_last_check.push_back(a);
  });
  const std::string output = run_scripted(machine, host);
  EXPECT_TRUE(checked_1261 && checked_4262);
  EXPECT_EQ(logo.logo_frame, 1261);
  EXPECT_EQ(fx.fx_frame, 3001);
  EXPECT_EQ(credits.credits_frame, 3601);
  EXPECT_EQ(host.last_pass, 7863) << "one more check after the last tick";
  for (const PortAccess& a : after_last_check) {
    EXPECT_FALSE(a.kind == AccessKind::in && a.port == 0x3DA && a.source == AccessSource::main)
        << "no retrace wait in the pass that only sees the show is done";
  }
  EXPECT_EQ(output, farewell_message);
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
    Script host;
    host.keys_at[c.pass] = c.keys;
    Machine machine;
    bool retrace_waited_after_key = false;
    const PortWatch watch(machine, [&](const PortAccess& a) {
      if (host.last_pass == c.pass && a.kind == AccessKind::in && a.port == 0x3DA &&
          a.source == AccessSource::main && c.pass < 7863) {
        retrace_waited_after_key = true;
      }
    });
    const std::string output = run_scripted(machine, host);
    EXPECT_EQ(logo.logo_frame, c.logo_ticks);
    EXPECT_EQ(machine.keys_waiting(), c.keys_left);
    EXPECT_EQ(host.last_pass, c.pass);
    EXPECT_FALSE(retrace_waited_after_key);
    EXPECT_EQ(output, farewell_message);
    // Shut-down: the speaker off, the timer given back, mode 3 again.
    EXPECT_EQ(machine.speaker().port_value() & 0x03, 0);
    EXPECT_EQ(machine.pit().timer_count(), 65536u);
    EXPECT_EQ(machine.vga().graphics(0x06), 0x0E);
    EXPECT_EQ(machine.vga().crtc(0x13), 40);
  }
}

TEST(Driver, FarewellIsWrittenAfterTheFinalModeSet) {
  struct Watcher : MachineObserver {
    Machine* machine = nullptr;
    bool reset_before_output = false;
    void on_console_output(std::string_view) override {
      const Vga& vga = machine->vga();
      reset_before_output = vga.graphics(0x06) == 0x0E && vga.crtc(0x13) == 40 &&
                            vga.display_state().start_address == 0 &&
                            vga.text_memory()[0x4000] == 0x20;
    }
  } watcher;
  Machine machine;
  watcher.machine = &machine;
  machine.attach(watcher, {.console = true});
  Script script;
  script.keys_at[1300] = {'q'};
  run_scripted(machine, script);
  machine.detach(watcher);
  EXPECT_TRUE(watcher.reset_before_output);
}
