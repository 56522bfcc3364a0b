// Writes the fuzzer's seed corpus: short programs that bring the machine into the states the
// show uses (the split screen, the scrolling page, the music's timer) and to the registers'
// edges, for the fuzzer to mutate from. Usage: make_corpus DIR
#include <cstdio>
#include <string>
#include <string_view>

#include "files/output_file.h"
#include "fuzz/fuzz_program.h"

namespace {

using Op = FuzzOp;

void crtc(FuzzWriter& w, uint8_t index, uint8_t value) {
  w.op(Op::crtc_write).byte(index).byte(value);
}
void attribute(FuzzWriter& w, uint8_t index, uint8_t value) {
  w.op(Op::attribute_write).byte(index).byte(value);
}
void out(FuzzWriter& w, uint16_t port, uint8_t value) {
  w.op(Op::out_byte).port(port).byte(value);
}
void in(FuzzWriter& w, uint16_t port) {
  w.op(Op::in_byte).port(port);
}
void fill(FuzzWriter& w, uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
  w.op(Op::memory_fill).word(segment).word(offset).word(count).byte(value);
}
void copy(FuzzWriter& w, uint16_t segment, uint16_t offset, const std::string& bytes) {
  w.op(Op::memory_copy).word(segment).word(offset).byte(static_cast<uint8_t>(bytes.size()));
  for (const char c : bytes) w.byte(static_cast<uint8_t>(c));
}
void idle(FuzzWriter& w, uint16_t lines) {
  w.op(Op::idle).word(lines);
}
void pit(FuzzWriter& w, uint8_t control, uint16_t count) {
  w.op(Op::pit_program).byte(control).byte(static_cast<uint8_t>(count)).byte(count >> 8);
}
void map_text_window_at_a000(FuzzWriter& w) {
  out(w, 0x3CE, 0x06);
  out(w, 0x3CF, 0x06);
}
// Characters and attributes of every kind over the text memory.
void pattern(FuzzWriter& w, uint16_t segment) {
  copy(w, segment, 0x0000, "\xDB\x0F\xC4\x1E\xB3\x9A SCROLL\x2C\xDF\x70\x01\x8F");
  fill(w, segment, 0x0100, 0x2000, 0xC5);
  copy(w, segment, 0x7FF0, "\xDA\x4E\xBF\xF1\xC0\x07\xD9\xA5 \x11!\x22?\x33.\x44");
}

FuzzWriter split_screen() {
  FuzzWriter w;
  map_text_window_at_a000(w);
  pattern(w, 0xA000);
  crtc(w, 0x13, 60);    // 120-cell rows
  crtc(w, 0x07, 0x0F);  // line compare 143: bit 8 clear
  crtc(w, 0x09, 0x0F);  // bit 9 clear, 16-line cells
  w.op(Op::out_word).port(0x3D4).word(0x8F18);
  crtc(w, 0x0C, 0x20);
  crtc(w, 0x0D, 0x00);
  attribute(w, 0x30, 0x2C);  // pixel panning mode
  for (const uint8_t panning : {uint8_t{1}, uint8_t{3}, uint8_t{5}, uint8_t{7}, uint8_t{8}}) {
    attribute(w, 0x33, panning);
    w.op(Op::compose);
    idle(w, 449);
  }
  return w;
}

FuzzWriter scrolling_page() {
  FuzzWriter w;
  pattern(w, 0xB800);
  map_text_window_at_a000(w);
  crtc(w, 0x07, 0x1F);  // line compare 511
  crtc(w, 0x09, 0x0F);
  crtc(w, 0x18, 0xFF);
  attribute(w, 0x33, 0x08);
  for (const uint8_t row_scan : {uint8_t{0}, uint8_t{7}, uint8_t{15}}) {
    crtc(w, 0x08, row_scan);
    crtc(w, 0x0C, 0x00);
    crtc(w, 0x0D, static_cast<uint8_t>(80 * row_scan));
    w.op(Op::compose);
    idle(w, 300);
  }
  return w;
}

FuzzWriter music() {
  FuzzWriter w;
  w.op(Op::set_vector).byte(0x08).byte(2);  // the music's handler
  w.op(Op::disable_interrupts);
  pit(w, 0x34, 19912);
  w.op(Op::enable_interrupts);
  in(w, 0x61);
  out(w, 0x61, 0x03);
  pit(w, 0xB6, 1331);
  idle(w, 2000);
  in(w, 0x42);
  out(w, 0x43, 0x80);  // latch channel 2
  in(w, 0x42);
  in(w, 0x42);
  out(w, 0x61, 0x01);
  idle(w, 500);
  out(w, 0x61, 0x00);
  w.op(Op::disable_interrupts);
  pit(w, 0x34, 0);
  w.op(Op::enable_interrupts);
  w.op(Op::set_vector).byte(0x08).byte(1);  // the BIOS's
  idle(w, 2047);
  idle(w, 2047);
  return w;
}

FuzzWriter services() {
  FuzzWriter w;
  const auto bios = [&](uint8_t ah, uint8_t al, uint8_t ch, uint8_t cl) {
    w.op(Op::video_bios).byte(ah).byte(al).byte(0).byte(0).byte(ch).byte(cl).byte(0).byte(0);
  };
  pattern(w, 0xB800);
  idle(w, 300);
  bios(0x00, 0x03, 0, 0);  // across a retrace
  bios(0x01, 0x00, 0x20, 0x00);
  bios(0x03, 0x00, 0, 0);
  bios(0x00, 0x83, 0, 0);  // without the clear
  bios(0x00, 0x13, 0, 0);  // a mode that is not modelled
  w.op(Op::push_key).byte(' ');
  w.op(Op::dos_service).byte(0);
  w.op(Op::dos_service).byte(1);
  w.op(Op::dos_service).byte(1);
  w.op(Op::dos_service).byte(2).byte(5).byte('B').byte('y').byte('e').byte('!').byte('\n');
  w.op(Op::dos_service).byte(3).byte(0x08);
  w.op(Op::compose);
  return w;
}

FuzzWriter register_edges() {
  FuzzWriter w;
  crtc(w, 0x0C, 0x7F);
  crtc(w, 0x0D, 0xFF);  // start address 32767
  crtc(w, 0x07, 0x10);  // protected: only bit 4 lands
  crtc(w, 0x11, 0x0E);  // unprotect
  crtc(w, 0x07, 0x10);
  crtc(w, 0x09, 0x40);  // line compare 1023, 1-line cells
  crtc(w, 0x18, 0xFF);
  crtc(w, 0x08, 0x7F);  // byte panning 3, row scan 31
  crtc(w, 0x13, 0x29);  // odd row length
  attribute(w, 0x33, 0x0F);
  out(w, 0x3C0, 0x10);  // the flip-flop left at data
  w.op(Op::compose);
  crtc(w, 0x0C, 0xFF);
  crtc(w, 0x0D, 0xB0);  // start address near 65535
  crtc(w, 0x09, 0x1F);  // 32-line cells
  w.op(Op::compose);
  pit(w, 0x34, 1);  // channel 0 at 1 and 0
  idle(w, 40);
  pit(w, 0x34, 0);
  pit(w, 0xB6, 1);
  out(w, 0x61, 0x03);
  idle(w, 20);
  pit(w, 0xB6, 0);
  out(w, 0x43, 0x00);  // latch channel 0
  in(w, 0x40);
  in(w, 0x40);
  out(w, 0x21, 0x01);  // mask IRQ 0
  idle(w, 2000);
  out(w, 0x21, 0x00);
  idle(w, 100);
  out(w, 0x20, 0x20);
  return w;
}

// The frame loop's retrace waits with the music's timer and fast timers interrupting them, and
// the other waits a poll can make.
FuzzWriter retrace_waits() {
  FuzzWriter w;
  pit(w, 0x34, 19912);
  for (uint8_t which = 0; which < 14; ++which) w.op(Op::poll).byte(which);
  pit(w, 0x34, 30);  // an interrupt every 25 us, inside every wait
  w.op(Op::set_vector).byte(8).byte(3);
  w.op(Op::poll).byte(0);
  w.op(Op::poll).byte(2);
  w.op(Op::disable_interrupts);
  w.op(Op::poll).byte(5);
  w.op(Op::enable_interrupts);
  w.op(Op::poll).byte(6);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  const struct {
    const char* name;
    FuzzWriter program;
  } seeds[] = {{"split_screen", split_screen()},
               {"scrolling_page", scrolling_page()},
               {"music", music()},
               {"services", services()},
               {"register_edges", register_edges()},
               {"retrace_waits", retrace_waits()}};
  for (const auto& seed : seeds) {
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    const auto& bytes = seed.program.bytes();
    std::string error;
    if (!write_output_file(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            error)) {
      std::fprintf(stderr, "make_corpus: cannot write %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
