// The emulated PC: the scheduler of its one virtual clock, the bus (I/O ports and the first
// megabyte of memory), and the program running on a stack of its own. The devices live in their
// own rooms: the VGA (vga.h), the 8253 (pit.h), the 8259 (pic.h), port 61h and the speaker
// (speaker.h), the DOS services' keyboard and vectors (dos.h), the BIOS (bios.h).
//
// The host steps the machine: run until a virtual time, to the next frame, to the next console
// status check, or to the end. The program (demo_main and everything it calls) runs on its own
// fiber; a step returns at a platform-operation boundary once its goal is reached, earlier when
// the program waits for a key that is not there, or when the program has ended. Nothing here
// blocks, sleeps or looks at the real computer: pacing, input and output are the host's,
// between steps, and what the machine produces goes to its observers (observer.h).
//
// The bus. Ports: 20h-21h (8259), 40h-43h (8253), 61h (system control port B), 3C0h-3CFh and
// 3D4h-3DAh (VGA). A read of any other port gives FFh and a write to it is ignored. Memory:
// RAM from 00000h to 9FFFFh, the VGA's window from A0000h to BFFFFh (as its memory map decodes
// it), and ROM above that, which reads FFh and ignores writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/fiber.h"
#include "platform/frame.h"
#include "platform/observer.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/program_api.h"
#include "platform/speaker.h"
#include "platform/vga.h"

class Machine {
 public:
  // Powers on: the BIOS's POST sets the timer, the speaker's channel, the vectors, and mode 3.
  Machine();
  ~Machine();
  // The devices and the program's stack point into the machine: it stays where it was made.
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  Machine(Machine&&) = delete;
  Machine& operator=(Machine&&) = delete;

  // --- the program and the steps ---

  // Loads the program: it starts at the next step, on its own stack, and what it returns is its
  // exit code. One program per machine.
  void load_program(std::function<int()> program);

  // Why a step returned.
  enum class StepEnd : uint8_t {
    reached,        // its goal: the time, the frame, the status check, or an observer's stop()
    key_wait,       // INT 21h 08h found no key: push one or end the input, then step again
    program_ended,  // the program has returned (exit_code()); so does every step after
  };
  // Runs to the first platform-operation boundary at or after `time`. All events due by then
  // (retraces, timer edges) have run when it returns.
  StepEnd run_until(MachineTime time);
  // Runs to the boundary right after the next vertical retrace, whose frame has been told.
  StepEnd run_to_next_frame();
  // Runs to the next console status check (INT 21h 0Bh) and returns before it answers.
  StepEnd run_to_status_check();
  // Runs until the program ends, waits for a key, or an observer calls stop().
  StepEnd run();
  // From an observer: the step returns at the next boundary (at a status check, before it
  // answers).
  void stop() { stop_requested_ = true; }
  bool program_ended() const { return program_ended_; }
  int exit_code() const { return exit_code_; }
  // The program is in INT 21h 08h with no key: virtual time stands still until one comes.
  bool waiting_for_key() const { return waiting_for_key_; }
  // The pass the show is in: each begins with a console status check (INT 21h 0Bh), counted
  // before the observers are told of it; -1 before the first.
  int32_t pass() const { return status_checks_ - 1; }

  // --- the keyboard (standard input) ---
  void push_key(uint8_t character) { dos_.push_key(character); }
  size_t keys_waiting() const { return dos_.keys_waiting(); }
  // No more keys will come: a read of an empty buffer gives ^Z.
  void end_input() { dos_.end_input(); }

  // --- the console on the screen ---
  // DOS's standard output shown on the text screen too, as DOS shows it on a PC: each character
  // through the BIOS's teletype at the cursor it keeps, a line break as CR LF; and when the
  // program has returned, COMMAND.COM's prompt after it. For a host whose screen is the only
  // console (the web page); the console observers are told the text either way.
  void show_console_on_screen() { console_on_screen_ = true; }

  // --- observers ---
  // Until detached; an observer is attached once, and never detached while it is being told.
  void attach(MachineObserver& observer, Subscription subscription);
  void detach(MachineObserver& observer);

  // --- the program's operations (see program_api.h), each at the current virtual time; each
  // is a point at which an interrupt may be taken and a step may end ---
  void out_byte(uint16_t port, uint8_t value);
  uint8_t in_byte(uint16_t port);
  // Reads `port` over and over until (value & mask) == expected; every read as in_byte.
  uint8_t in_byte_until(uint16_t port, uint8_t mask, uint8_t expected);
  void out_word(uint16_t port, uint16_t value);
  uint8_t read_memory(FarAddress address);
  void write_memory(FarAddress address, uint8_t value);
  void copy_to_memory(FarAddress destination, const uint8_t* source, uint16_t count);
  BiosRegisters video_bios(BiosRegisters registers);
  bool dos_key_waiting();
  uint8_t dos_read_key();
  void dos_write(const char* text);
  InterruptVector dos_get_vector(uint8_t number);
  void dos_set_vector(uint8_t number, InterruptVector vector);
  void cli();
  void sti();
  // HLT until `time`: the clock runs on and interrupts are taken as they come.
  void idle_until(MachineTime time);

  // --- for hosts and tests ---
  MachineTime now() const { return now_; }
  uint64_t pit_clock() const { return now_ / units_per_pit_clock; }
  bool interrupts_enabled() const { return interrupt_flag_; }
  // The picture as the display stands now: the frame that the next retrace will show.
  void compose_now(Frame& frame) const;
  CellView cells_now() const;
  // Retraces so far, and pictures composed at them (only while an observer wants pictures).
  uint64_t retraces() const { return retraces_; }
  uint64_t frames_composed() const { return frames_composed_; }

  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  Pit& pit() { return pit_; }
  const Pit& pit() const { return pit_; }
  const Pic& pic() const { return pic_; }
  const Speaker& speaker() const { return speaker_; }
  uint8_t ram(uint32_t physical) const { return ram_[physical]; }
  InterruptVector vector(uint8_t number) const { return dos_.vector(number); }

  // --- the bus, for the BIOS's own services ---
  // Accesses as the given source. Port accesses take a pending interrupt first; the memory ones
  // run the events due but take no interrupt. None of them ends a step: only the program's
  // operations do.
  void bus_out(uint16_t port, uint8_t value, AccessSource source);
  uint8_t bus_in(uint16_t port, AccessSource source);
  void bus_write(uint32_t physical, uint8_t value);
  uint8_t bus_read(uint32_t physical);
  // Time a service spends on work that makes no bus access; due events still run on the way.
  void spend(MachineTime units);
  AccessSource source() const { return source_; }

 private:
  static void program_main(void* machine);
  StepEnd step(MachineTime deadline, bool to_frame, bool to_status_check);
  void suspend(StepEnd why);
  // The start of a program's operation: due events, the end of a step, a pending interrupt.
  void boundary();
  // The same for the BIOS's accesses, which end no step.
  void sync();
  void run_events();
  void retrace();
  void timer_edge();
  void take_pending_interrupt();
  void reschedule_timer();
  void tell_port_access(AccessKind kind, uint16_t port, uint16_t value, AccessSource source);
  // One port access, with no boundary or interrupt before it.
  void port_out(uint16_t port, uint8_t value, AccessSource source);
  uint8_t port_in(uint16_t port, AccessSource source);
  void write_port(uint16_t port, uint8_t value);
  uint8_t read_port(uint16_t port);
  void listen_to_speaker(bool listen);
  void write_on_screen(const char* text);
  void pass_through_status_reads(uint8_t mask);

  MachineTime now_ = 0;
  MachineTime next_retrace_;
  MachineTime next_timer_edge_;
  MachineTime next_event_;

  std::vector<uint8_t> ram_;
  Vga vga_;
  Pit pit_;
  Pic pic_;
  Speaker speaker_{pit_};
  Dos dos_;
  bool interrupt_flag_ = true;
  AccessSource source_ = AccessSource::main;

  // The pictures of the retraces, composed only while someone wants them.
  FrameComposer composer_;
  DisplayState frame_state_;
  uint64_t retraces_ = 0;
  uint64_t frames_composed_ = 0;

  std::vector<MachineObserver*> frame_observers_;
  std::vector<MachineObserver*> picture_observers_;  // those of the frames that want pictures
  std::vector<MachineObserver*> speaker_observers_;
  std::vector<MachineObserver*> port_observers_;
  std::vector<MachineObserver*> console_observers_;
  std::vector<MachineObserver*> status_check_observers_;

  // The program and where the current step ends.
  std::function<int()> program_;
  std::unique_ptr<Fiber> fiber_;
  bool stepping_ = false;  // the program's fiber runs a step now
  MachineTime deadline_ = 0;
  bool stop_at_frame_ = false;
  bool stop_at_status_check_ = false;
  int32_t status_checks_ = 0;
  bool stop_requested_ = false;
  StepEnd step_end_ = StepEnd::reached;
  bool waiting_for_key_ = false;
  bool program_ended_ = false;
  int exit_code_ = 0;
  bool console_on_screen_ = false;
};
