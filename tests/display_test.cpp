// The adapter operations and video BIOS services against the port trace and the registers.
#include <gtest/gtest.h>

#include "display/vga.h"
#include "display/video_bios.h"
#include "machine_fixture.h"
#include "platform/mode3.h"

using DisplayTest = MachineTest;

TEST_F(DisplayTest, MapMemoryKeepsTheOtherBitsOfMiscellaneous) {
  struct Case {
    uint8_t type, written;
  };
  for (const Case c : {Case{1, 0x06}, Case{0, 0x02}, Case{7, 0x02}, Case{2, 0x0A}, Case{3, 0x0E}}) {
    Machine fresh;
    const ProgramBinding run(fresh);
    std::vector<Access> trace;
    const PortWatch watch(fresh, [&](const PortAccess& a) {
      trace.push_back({a.kind, a.port, a.value});
    });
    vga_map_memory(c.type);
    EXPECT_EQ(trace,
              (std::vector<Access>{out(0x3CE, 0x06), in(0x3CF, 0x0E), out(0x3CF, c.written)}))
        << "type " << int{c.type};
  }
}

TEST_F(DisplayTest, StartAddressWritesLowThenHighWithNoStatusRead) {
  record_ports();
  vga_set_start_address(0x1234);
  EXPECT_EQ(accesses_, (std::vector<Access>{out(0x3D4, 0x0D), out(0x3D5, 0x34), out(0x3D4, 0x0C),
                                            out(0x3D5, 0x12)}));
  EXPECT_EQ(machine_.vga().display_state().start_address, 0x1234);
}

TEST_F(DisplayTest, CursorShapeRegisters) {
  struct Case {
    uint8_t start, end, ch, cl;
    bool hidden;
  };
  for (const Case c : {Case{0, 0, 0x20, 0x00, true}, Case{0, 7, 0x00, 0x07, false},
                       Case{6, 0, 0x06, 0x00, false}}) {
    bios_set_cursor_shape(c.start, c.end);
    EXPECT_EQ(bios_get_cursor_shape(), c.ch << 8 | c.cl) << int{c.start} << "," << int{c.end};
    EXPECT_EQ((machine_.vga().crtc(0x0A) & 0x20) != 0, c.hidden);
    EXPECT_EQ(machine_.vga().crtc(0x0A) & 0x1F, c.ch & 0x1F);
  }
}

TEST_F(DisplayTest, WordWriteSetsIndexAndData) {
  port_write_word(0x3D4, 0x8F18);
  EXPECT_EQ(machine_.vga().crtc(0x18), 0x8F);
  EXPECT_EQ(port_read_byte(0x3D4), 0x18);
}

TEST_F(DisplayTest, ModeSetPutsEveryRegisterBackAndClearsTheScreen) {
  vga_map_memory(1);
  vga_set_line_width(120);
  vga_set_line_compare(143);
  vga_set_start_address(0x2000);
  vga_set_preset_row_scan(5);
  vga_lock_panning_above_split();
  vga_set_pixel_panning(3);
  far_write_byte({0xA000, 10}, 'X');
  bios_set_cursor_shape(0, 0);
  bios_set_video_mode(3);
  const Vga& vga = machine_.vga();
  for (size_t i = 0; i < mode3_crtc.size(); ++i)
    EXPECT_EQ(vga.crtc(static_cast<uint8_t>(i)), mode3_crtc[i]) << "CRTC " << i;
  for (size_t i = 0; i < mode3_graphics.size(); ++i)
    EXPECT_EQ(vga.graphics(static_cast<uint8_t>(i)), mode3_graphics[i]) << "GR " << i;
  for (size_t i = 0; i < mode3_sequencer.size(); ++i)
    EXPECT_EQ(vga.sequencer(static_cast<uint8_t>(i)), mode3_sequencer[i]) << "SR " << i;
  for (size_t i = 0; i < mode3_attribute.size(); ++i)
    EXPECT_EQ(vga.attribute(static_cast<uint8_t>(i)), mode3_attribute[i]) << "AR " << i;
  EXPECT_EQ(vga.misc_output(), 0x67);
  EXPECT_TRUE(vga.display_state().display_enabled);
  EXPECT_EQ(vga.display_state().line_compare, 0x3FF);
  EXPECT_EQ(vga.dac(0x14), (Rgb{0xAA, 0x55, 0x00}));  // brown
  for (size_t cell = 0; cell < 16384; ++cell) {
    ASSERT_EQ(vga.text_memory()[2 * cell], 0x20);
    ASSERT_EQ(vga.text_memory()[2 * cell + 1], 0x07);
  }
}

TEST_F(DisplayTest, TextWindowAppearsAtA000OnlyOnceMapped) {
  far_write_byte({0xA000, 0x0100}, 'A');
  EXPECT_EQ(machine_.vga().text_memory()[0x100], 0x20) << "A000h reaches no text memory in mode 3";
  EXPECT_EQ(far_read_byte({0xA000, 0x0100}), 0xFF);
  far_write_byte({0xB800, 0x0002}, 'B');
  EXPECT_EQ(machine_.vga().text_memory()[2], 'B');
  vga_map_memory(1);
  far_write_byte({0xA000, 2 * 0x2345}, 'C');
  far_write_byte({0xA000, 2 * 0x2345 + 1}, 0x1E);
  EXPECT_EQ(machine_.vga().text_memory()[size_t{2} * 0x2345], 'C');
  EXPECT_EQ(machine_.vga().text_memory()[size_t{2} * 0x2345 + 1], 0x1E);
  far_write_byte({0xB800, 0x0004}, 'D');
  EXPECT_EQ(machine_.vga().text_memory()[4], 0x20) << "B8000h is outside the 64 KiB map";
}

// Where in its frame the clock stands.
struct FramePosition {
  uint64_t frame;
  uint32_t line, dot;
};
FramePosition position(MachineTime t) {
  const MachineTime in_frame = t % units_per_frame;
  return {t / units_per_frame, static_cast<uint32_t>(in_frame / units_per_line),
          static_cast<uint32_t>(in_frame % units_per_line / units_per_dot)};
}

TEST_F(DisplayTest, RetraceWaitReturnsWhenTheNextFrameBegins) {
  const auto wait_from = [&](uint32_t line) {
    const MachineTime target =
        (machine_.now() / units_per_frame + 1) * units_per_frame + line * units_per_line;
    machine_.spend(target - machine_.now());
    vga_wait_retrace();
    return position(machine_.now());
  };
  // From the active display: through the rest of the frame and the whole blanking.
  uint64_t frame = machine_.now() / units_per_frame + 1;
  FramePosition p = wait_from(100);
  EXPECT_EQ(p.frame, frame + 1);
  EXPECT_EQ(p.line, 0u);
  EXPECT_LT(p.dot, 200u) << "within a few polls of dot 0";
  // From inside the retrace: at the end of that blanking.
  frame = machine_.now() / units_per_frame + 1;
  p = wait_from(412);
  EXPECT_EQ(p.frame, frame + 1);
  EXPECT_EQ(p.line, 0u);
  // After the retrace, still blank: the retrace of the following frame.
  frame = machine_.now() / units_per_frame + 1;
  p = wait_from(420);
  EXPECT_EQ(p.frame, frame + 2);
  EXPECT_EQ(p.line, 0u);
  // Two waits never return in the same frame.
  vga_wait_retrace();
  const FramePosition first = position(machine_.now());
  vga_wait_retrace();
  EXPECT_EQ(position(machine_.now()).frame, first.frame + 1);
}

TEST_F(DisplayTest, ScrollSplitAndPanningOperationsAgainstTheTrace) {
  struct Case {
    const char* name;
    void (*operation)();
    std::vector<Access> trace;  // without the leading read of 3DAh, whose value varies
  };
  // After the mode set: Overflow 1Fh, Maximum Scan Line 4Fh.
  const Case cases[] = {
      {"line width 121 acts as 120",
       [] { vga_set_line_width(121); },
       {out(0x3D4, 0x13), out(0x3D5, 60)}},
      {"line width 80", [] { vga_set_line_width(80); }, {out(0x3D4, 0x13), out(0x3D5, 40)}},
      {"pixel panning 7", [] { vga_set_pixel_panning(7); }, {out(0x3C0, 0x33), out(0x3C0, 7)}},
      {"pixel panning 8", [] { vga_set_pixel_panning(8); }, {out(0x3C0, 0x33), out(0x3C0, 8)}},
      {"panning mode keeps the other bits",
       [] { vga_lock_panning_above_split(); },
       {out(0x3C0, 0x30), in(0x3C1, 0x0C), out(0x3C0, 0x2C)}},
      {"preset row scan 17 programs 1",
       [] { vga_set_preset_row_scan(17); },
       {out(0x3D4, 0x08), out(0x3D5, 1)}},
      {"line compare 143: word write-backs",
       [] { vga_set_line_compare(143); },
       {out(0x3D4, 0x07), in(0x3D5, 0x1F), outw(0x3D4, 0x0F07), out(0x3D4, 0x09), in(0x3D5, 0x4F),
        outw(0x3D4, 0x0F09), outw(0x3D4, 0x8F18)}},
      {"line compare 256: bit 8, byte write-backs",
       [] { vga_set_line_compare(256); },
       {out(0x3D4, 0x07), in(0x3D5, 0x1F), out(0x3D4, 0x07), out(0x3D5, 0x1F), out(0x3D4, 0x09),
        in(0x3D5, 0x4F), out(0x3D4, 0x09), out(0x3D5, 0x0F), outw(0x3D4, 0x0018)}},
      {"line compare 511",
       [] { vga_set_line_compare(511); },
       {out(0x3D4, 0x07), in(0x3D5, 0x1F), out(0x3D4, 0x07), out(0x3D5, 0x1F), out(0x3D4, 0x09),
        in(0x3D5, 0x4F), out(0x3D4, 0x09), out(0x3D5, 0x0F), outw(0x3D4, 0xFF18)}},
  };
  for (const Case& c : cases) {
    Machine fresh;
    const ProgramBinding run(fresh);
    std::vector<Access> trace;
    const PortWatch watch(fresh, [&](const PortAccess& a) {
      if (!(a.kind == AccessKind::in && a.port == 0x3DA))
        trace.push_back({a.kind, a.port, a.value});
    });
    c.operation();
    EXPECT_EQ(trace, c.trace) << c.name;
  }
  vga_set_line_compare(143);
  EXPECT_EQ(machine_.vga().display_state().line_compare, 143);
  vga_set_line_compare(256);
  EXPECT_EQ(machine_.vga().display_state().line_compare, 256);
  EXPECT_EQ(machine_.vga().crtc(0x18), 0x00);
}

TEST_F(DisplayTest, AttributeAndScrollOperationsReadInputStatusFirst) {
  for (void (*operation)() :
       {+[] { vga_set_line_width(80); }, +[] { vga_set_pixel_panning(8); },
        +[] { vga_lock_panning_above_split(); }, +[] { vga_set_preset_row_scan(0); }}) {
    record_ports();
    operation();
    ASSERT_FALSE(accesses_.empty());
    EXPECT_EQ(accesses_[0].kind, AccessKind::in);
    EXPECT_EQ(accesses_[0].port, 0x3DA);
  }
}
