// The emulated PC: the bus (I/O ports and the first megabyte of memory), the VGA, the 8253 timer,
// the 8259's IRQ 0, port 61h and the speaker, the CPU's interrupt flag and interrupt delivery,
// the video BIOS and DOS services, and the one virtual clock that all of them follow.
//
// The bus. Ports: 20h-21h (8259), 40h-43h (8253), 61h (system control port B), 3C0h-3CFh and
// 3D4h-3DAh (VGA). A read of any other port gives FFh and a write to it is ignored. Memory:
// RAM from 00000h to 9FFFFh, the VGA's window from A0000h to BFFFFh (as its memory map decodes
// it), and ROM above that, which reads FFh and ignores writes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/frame.h"
#include "platform/pit.h"
#include "platform/program_api.h"
#include "platform/vga.h"

// Who made a bus access: the program's own code, a video BIOS service, or an interrupt handler.
enum class AccessSource : uint8_t { main, bios, irq };
enum class AccessKind : uint8_t { in, out, outw };

struct PortAccess {
  int32_t pass;  // the show's pass (see Machine::pass)
  AccessSource source;
  AccessKind kind;
  uint16_t port;
  uint16_t value;
  bool operator==(const PortAccess&) const = default;
};

class Machine;

// What a front-end attaches to the machine. Every call comes on the machine's own thread, at a
// moment of virtual time.
class MachineHost {
 public:
  virtual ~MachineHost() = default;
  // A frame composed at the start of a vertical retrace.
  virtual void frame_ready(Machine& machine, const Frame& frame) {
    (void)machine;
    (void)frame;
  }
  // INT 21h function 0Bh is about to answer: the check that begins pass `pass`. A host may put
  // keys into the keyboard buffer here.
  virtual void console_status_check(Machine& machine, int32_t pass) {
    (void)machine;
    (void)pass;
  }
  // Text the program wrote to standard output, line endings already the host's.
  virtual void console_output(std::string_view text) { (void)text; }
  // INT 21h function 08h found the buffer empty: wait for a key; nullopt if none will come.
  virtual std::optional<uint8_t> wait_for_key(Machine& machine) {
    (void)machine;
    return std::nullopt;
  }
};

class Machine {
 public:
  // Powers on: the BIOS's POST sets the timer, the speaker's channel, the vectors, and mode 3.
  explicit Machine(MachineHost* host = nullptr);

  // --- the program's operations (see program_api.h), each at the current virtual time ---
  void out_byte(uint16_t port, uint8_t value);
  uint8_t in_byte(uint16_t port);
  void out_word(uint16_t port, uint16_t value);
  uint8_t read_memory(FarAddress address);
  void write_memory(FarAddress address, uint8_t value);
  void copy_to_memory(FarAddress destination, const uint8_t* source, uint16_t count);
  BiosRegisters video_bios(BiosRegisters registers);
  bool dos_key_waiting();
  uint8_t dos_read_key();
  void dos_write(const char* text);
  InterruptHandler dos_get_vector(uint8_t number);
  void dos_set_vector(uint8_t number, InterruptHandler handler);
  void cli();
  void sti();
  // HLT until `time`: the clock runs on and interrupts are taken as they come.
  void idle_until(MachineTime time);

  // --- for hosts and tests ---
  MachineTime now() const { return now_; }
  uint64_t pit_clock() const { return now_ / units_per_pit_clock; }
  // The pass the show is in: the number of console status checks so far, minus one (-1 before
  // the first; every pass of the frame loop begins with one).
  int32_t pass() const { return status_checks_ - 1; }
  void push_key(uint8_t character) { keyboard_.push_back(character); }
  size_t keys_waiting() const { return keyboard_.size(); }
  bool interrupts_enabled() const { return interrupt_flag_; }
  // The picture as the display stands now: the frame that the next retrace will show.
  void compose_now(Frame& frame) const;
  CellView cells_now() const;
  // The cell view of the frame last composed, from the display state of its retrace.
  CellView last_frame_cells() const;
  uint64_t frames_composed() const { return frames_composed_; }

  // Every port access, in order, while a recorder is set.
  void set_port_recorder(std::function<void(const PortAccess&)> recorder) {
    recorder_ = std::move(recorder);
  }
  // Every change of the speaker's drive (PIT channel 2's output AND port 61h bit 1), in time
  // order; all changes up to a frame's time have been told before frame_ready.
  // With no listener, channel 2 is not run edge by edge. Returns a handle for removing it.
  using SpeakerListener = std::function<void(uint64_t pit_clock, bool on)>;
  uint32_t add_speaker_listener(SpeakerListener listener);
  void remove_speaker_listener(uint32_t handle);

  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  Pit& pit() { return pit_; }
  uint8_t ram(uint32_t physical) const { return ram_[physical]; }
  uint8_t port61() const { return port61_; }
  bool irq0_in_service() const { return irq0_in_service_; }

  // Bus accesses made by the platform's own services, as the given source. The memory ones run
  // the events due (retraces, timer edges) but take no interrupt: only port accesses and the
  // program's operations are points of interruption.
  void bus_out(uint16_t port, uint8_t value, AccessSource source);
  uint8_t bus_in(uint16_t port, AccessSource source);
  void bus_write(uint32_t physical, uint8_t value);
  uint8_t bus_read(uint32_t physical);
  // Time a service spends on work that makes no bus access; due events still run on the way.
  void spend(MachineTime units);
  AccessSource source() const { return source_; }

 private:
  // Runs every event due by now (retraces, timer edges), then takes a pending interrupt.
  void sync();
  void run_events();
  void take_interrupt();
  void reschedule_timer();
  void record(AccessKind kind, uint16_t port, uint16_t value, AccessSource source);
  void write_port(uint16_t port, uint8_t value);
  uint8_t read_port(uint16_t port);
  void update_speaker();
  void speaker_drive(uint64_t pit_clock, bool channel2_high);

  MachineHost* host_;
  MachineHost no_host_;
  MachineTime now_ = 0;
  MachineTime next_retrace_;
  MachineTime next_timer_edge_;
  MachineTime next_event_;

  std::vector<uint8_t> ram_;
  Vga vga_;
  Pit pit_;
  Frame frame_;
  DisplayState frame_state_;
  uint64_t frames_composed_ = 0;

  // 8259: IRQ 0's request and in-service bits, the mask register (which holds a latched request
  // back until it is unmasked).
  bool irq0_requested_ = false;
  bool irq0_in_service_ = false;
  uint8_t interrupt_mask_ = 0;
  bool interrupt_flag_ = true;
  uint8_t port61_ = 0;
  bool speaker_on_ = false;

  std::array<InterruptHandler, 256> vectors_{};
  std::deque<uint8_t> keyboard_;
  int32_t status_checks_ = 0;
  AccessSource source_ = AccessSource::main;
  std::function<void(const PortAccess&)> recorder_;
  std::vector<std::pair<uint32_t, SpeakerListener>> speaker_listeners_;
  uint32_t next_speaker_listener_ = 0;
};

// The machine the program's operations reach, while a program runs on it.
class ProgramRun {
 public:
  explicit ProgramRun(Machine& machine);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

 private:
  Machine* previous_;
};
Machine& current_machine();
