// libFuzzer target: a fresh emulated PC per input, driven through its public operations by the
// program the input decodes to (fuzz_program.h): every port with any value, far memory anywhere
// in the first megabyte, the video BIOS and DOS services, interrupt vectors set to a few known
// handlers, the interrupt flag, idling, and frame composition in between.
//
// Besides the sanitizers' own checks, every input is held to what the machine promises:
// - compose_fast and compose_reference give the same picture of the display as it stands, and
//   compose_cells gives colours 0-15;
// - virtual time never runs backwards, and the interrupt flag is what the program last set;
// - the adapter composes each frame at the start of its vertical retrace, not later: from the
//   registers and text memory as they stood then;
// - the timer interrupt reaches its handler only while IRQ 0 is unmasked at the 8259, with the
//   interrupt flag clear inside the handler;
// - the speaker's edges come in time order, none in the future, and the speaker is never on
//   at a moment when port 61h had its speaker bit (1) clear;
// - a machine that nobody watches (so that it passes through runs of status reads in closed
//   form) stands at the same virtual time after every operation as one whose every read is told.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_program.h"
#include "music/music.h"
#include "platform/bios.h"
#include "platform/composer.h"
#include "platform/machine.h"
#include "platform/program_binding.h"

namespace {

[[noreturn]] void fail(const char* what, long long a = 0, long long b = 0) {
  std::fprintf(stderr, "machine_fuzzer: %s (%lld, %lld)\n", what, a, b);
  std::abort();
}

// The longest a frame may be composed after its retrace began: the machine runs due events at
// every bus access, so only one service call's own overhead and an access or two lie between.
constexpr MachineTime composition_lateness_limit = units_per_line;
// HLT is given at most this much virtual time per input, so that a run stays short.
constexpr uint32_t idle_lines_per_input = 16 * lines_per_frame;
constexpr int compositions_per_input = 3;

class FuzzRun;
FuzzRun* running = nullptr;

class FuzzRun : public MachineObserver {
 public:
  // A watched run has every observer attached, so that the machine makes every read one by one;
  // an unwatched one has none, so that it may pass through runs of reads in closed form.
  FuzzRun(const uint8_t* data, size_t size, bool watched)
      : program_(data, size), watched_(watched) {}

  // The clock after each operation.
  std::vector<MachineTime> execute() {
    running = this;
    music_load();
    Machine machine;
    machine_ = &machine;
    const ProgramBinding on_this_machine(machine);
    port61_writes_.push_back({0, machine.speaker().port_value()});
    if (watched_) machine.attach(*this, {.frames = true, .speaker = true, .ports = true});
    machine.dos_set_vector(8, {handler(1), nullptr});

    std::vector<MachineTime> times;
    for (int steps = 0; steps < 4096 && !program_.ended(); ++steps) {
      const MachineTime before = machine.now();
      step(machine);
      if (machine.now() < before) fail("virtual time ran backwards", before, machine.now());
      if (machine.interrupts_enabled() != interrupt_flag_) fail("interrupt flag changed");
      times.push_back(machine.now());
    }
    if (watched_) {
      compose_and_compare(machine);
      machine.detach(*this);
    }
    machine_ = nullptr;
    running = nullptr;
    return times;
  }

  // --- the host's side ---

  void on_frame(const RetraceFrame& frame) override {
    const Machine& machine = *machine_;
    const MachineTime retrace = Vga::next_retrace_start(0) + frames_seen_ * units_per_frame;
    ++frames_seen_;
    if (frame.time != retrace) fail("frame told with another retrace's time");
    if (machine.now() < retrace) fail("frame composed before its retrace");
    if (machine.now() - retrace > composition_lateness_limit) {
      fail("frame composed late, in units of a scan line", static_cast<long long>(frames_seen_),
           static_cast<long long>((machine.now() - retrace) / units_per_line));
    }
  }

  // --- the handlers ---

  static InterruptHandler handler(uint8_t which) {
    static const InterruptHandler handlers[fuzz_handler_count] = {
        nullptr,
        [] {
          running->check_delivery();
          bios_timer_interrupt(*running->machine_);
        },
        [] {
          running->check_delivery();
          music_tick();
        },
        [] {  // only the end of interrupt
          running->check_delivery();
          port_write_byte(0x20, 0x20);
        },
        [] {  // no end of interrupt: IRQ 0 stays in service
          running->check_delivery();
        },
        [] {  // reads, then the end of interrupt
          running->check_delivery();
          port_read_byte(0x61);
          port_read_byte(0x3DA);
          port_read_byte(0x40);
          port_write_byte(0x20, 0x20);
        },
    };
    return handlers[which % fuzz_handler_count];
  }

  void check_delivery() const {
    if (!watched_) return;
    if ((interrupt_mask_ & 0x01) != 0) fail("IRQ 0 delivered while masked", interrupt_mask_);
    if (machine_->interrupts_enabled()) fail("handler runs with interrupts enabled");
  }

 private:
  void step(Machine& m) {
    const uint8_t opcode = program_.byte();
    switch (static_cast<FuzzOp>(opcode % static_cast<uint8_t>(FuzzOp::count))) {
      case FuzzOp::out_byte: {
        const uint16_t port = program_.port();
        m.out_byte(port, program_.byte());
        break;
      }
      case FuzzOp::in_byte:
        m.in_byte(program_.port());
        break;
      case FuzzOp::out_word: {
        const uint16_t port = program_.port();
        m.out_word(port, program_.word());
        break;
      }
      case FuzzOp::crtc_write: {
        const uint8_t index = program_.byte();
        const uint8_t value = program_.byte();
        m.out_byte(0x3D4, index);
        m.out_byte(0x3D5, value);
        break;
      }
      case FuzzOp::attribute_write: {
        const uint8_t index = program_.byte();
        const uint8_t value = program_.byte();
        m.in_byte(0x3DA);
        m.out_byte(0x3C0, index);
        m.out_byte(0x3C0, value);
        break;
      }
      case FuzzOp::pit_program: {
        const uint8_t control = program_.byte();
        const uint8_t low = program_.byte();
        const uint8_t high = program_.byte();
        const uint16_t port = static_cast<uint16_t>(0x40 + ((control >> 6) == 2 ? 2 : 0));
        m.out_byte(0x43, control);
        m.out_byte(port, low);
        m.out_byte(port, high);
        break;
      }
      case FuzzOp::memory_write: {
        const FarAddress address = far_address();
        m.write_memory(address, program_.byte());
        break;
      }
      case FuzzOp::memory_read:
        m.read_memory(far_address());
        break;
      case FuzzOp::memory_copy: {
        const FarAddress address = far_address();
        const uint8_t count = program_.byte();
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes) b = program_.byte();
        m.copy_to_memory(address, bytes.data(), count);
        break;
      }
      case FuzzOp::memory_fill: {
        const FarAddress address = far_address();
        const uint16_t count = program_.word();
        const std::vector<uint8_t> bytes(count, program_.byte());
        m.copy_to_memory(address, bytes.data(), count);
        break;
      }
      case FuzzOp::video_bios: {
        BiosRegisters r;
        r.ah = program_.byte();
        r.al = program_.byte();
        r.bh = program_.byte();
        r.bl = program_.byte();
        r.ch = program_.byte();
        r.cl = program_.byte();
        r.dh = program_.byte();
        r.dl = program_.byte();
        m.video_bios(r);
        break;
      }
      case FuzzOp::dos_service:
        dos_service(m);
        break;
      case FuzzOp::push_key:
        m.push_key(program_.byte());
        break;
      case FuzzOp::set_vector: {
        const uint8_t number = program_.byte();
        m.dos_set_vector(number, {handler(program_.byte()), nullptr});
        break;
      }
      case FuzzOp::disable_interrupts:
        m.cli();
        interrupt_flag_ = false;
        break;
      case FuzzOp::enable_interrupts:
        m.sti();
        interrupt_flag_ = true;
        break;
      case FuzzOp::idle: {
        uint32_t lines = program_.word() % 2048u;
        if (lines > idle_lines_left_) lines = idle_lines_left_;
        idle_lines_left_ -= lines;
        const MachineTime until = m.now() + lines * units_per_line;
        m.idle_until(until);
        if (m.now() < until) fail("idle ended before its time");
        break;
      }
      case FuzzOp::compose:
        if (compositions_left_ > 0) {
          --compositions_left_;
          if (watched_) compose_and_compare(m);
        }
        break;
      case FuzzOp::poll: {
        const auto& [mask, expected] = fuzz_polls[program_.byte() % std::size(fuzz_polls)];
        const uint8_t value = m.in_byte_until(0x3DA, mask, expected);
        if ((value & mask) != expected) fail("poll returned before its value", value);
        break;
      }
      case FuzzOp::count:
        break;
    }
  }

  FarAddress far_address() {
    const uint16_t segment = program_.word();
    return {segment, program_.word()};
  }

  void dos_service(Machine& m) {
    const uint8_t which = program_.byte();
    switch (which % 4) {
      case 0:
        m.dos_key_waiting();
        break;
      case 1:
        m.dos_read_key();
        break;
      case 2: {
        char text[65] = {};
        const uint8_t length = program_.byte() % 64;
        for (uint8_t i = 0; i < length; ++i) text[i] = static_cast<char>(program_.byte());
        m.dos_write(text);
        break;
      }
      default:
        m.dos_get_vector(program_.byte());
        break;
    }
  }

  void compose_and_compare(const Machine& m) {
    static const auto reference = std::make_unique<Frame>();
    static const auto fast = std::make_unique<Frame>();
    const DisplayState state = m.vga().display_state();
    const uint8_t* memory = m.vga().text_memory();
    compose_reference(state, memory, *reference);
    compose_fast(state, memory, *fast);
    if (reference->palette != fast->palette) fail("the composers' palettes differ");
    if (std::memcmp(reference->pixels.data(), fast->pixels.data(), reference->pixels.size()) == 0) {
      return check_cells(state, memory);
    }
    for (size_t i = 0; i < reference->pixels.size(); ++i) {
      if (reference->pixels[i] != fast->pixels[i]) {
        std::fprintf(stderr,
                     "start %04X offset %02X preset row scan %02X max scan line %02X line compare "
                     "%03X panning %02X mode control %02X display %d blink phase %d\n",
                     state.start_address, state.offset, state.preset_row_scan, state.max_scan_line,
                     state.line_compare, state.pel_panning, state.mode_control,
                     state.display_enabled, state.blink_phase);
        fail("compose_fast differs from compose_reference at dot, line",
             static_cast<long long>(i % frame_width), static_cast<long long>(i / frame_width));
      }
    }
  }

  static void check_cells(const DisplayState& state, const uint8_t* memory) {
    for (const ScreenCell& cell : compose_cells(state, memory).cells) {
      if (cell.foreground > 15 || cell.background > 15) fail("cell colour beyond 15");
    }
  }

  // --- watching the bus and the speaker ---

  void on_port_access(const PortAccess& a) override { watch_port(a); }
  void on_speaker(uint64_t clock, bool on) override { watch_speaker(clock, on); }

  void watch_port(const PortAccess& a) {
    if (a.kind == AccessKind::in) return;
    const auto written = [&](uint16_t port, uint8_t value) {
      if (port == 0x21) interrupt_mask_ = value;
      if (port == 0x61) port61_writes_.push_back({machine_->pit_clock(), value});
    };
    written(a.port, static_cast<uint8_t>(a.value));
    if (a.kind == AccessKind::outw) {
      written(static_cast<uint16_t>(a.port + 1), static_cast<uint8_t>(a.value >> 8));
    }
  }

  void watch_speaker(uint64_t clock, bool on) {
    if (clock < last_speaker_clock_) fail("speaker edges out of order", clock, last_speaker_clock_);
    if (clock > machine_->pit_clock()) fail("speaker edge in the future", clock);
    last_speaker_clock_ = clock;
    if (!on) return;
    // Port 61h as it stood during PIT clock `clock`: the last value written before it, or any
    // value written within it.
    bool speaker_bit = false;
    for (const Port61Write& w : port61_writes_) {
      if (w.clock < clock) speaker_bit = (w.value & 0x02) != 0;
      if (w.clock == clock && (w.value & 0x02) != 0) speaker_bit = true;
    }
    if (!speaker_bit) fail("speaker on while port 61h bit 1 was clear, at PIT clock", clock);
  }

  struct Port61Write {
    uint64_t clock;
    uint8_t value;
  };

  FuzzReader program_;
  bool watched_;
  Machine* machine_ = nullptr;
  bool interrupt_flag_ = true;
  uint8_t interrupt_mask_ = 0;
  std::vector<Port61Write> port61_writes_;
  uint64_t last_speaker_clock_ = 0;
  uint64_t frames_seen_ = 0;
  uint32_t idle_lines_left_ = idle_lines_per_input;
  int compositions_left_ = compositions_per_input;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<MachineTime> read_by_read = FuzzRun(data, size, true).execute();
  const std::vector<MachineTime> passed_through = FuzzRun(data, size, false).execute();
  for (size_t i = 0; i < read_by_read.size(); ++i) {
    if (i >= passed_through.size() || passed_through[i] != read_by_read[i]) {
      fail("the reads passed through in closed form end at another time, at operation",
           static_cast<long long>(i));
    }
  }
  return 0;
}
