// DOS as far as the program meets it: the keyboard buffer behind standard input (INT 21h
// functions 0Bh and 08h) and the interrupt vector table (functions 35h and 25h). The machine
// sequences the services in time (machine.h); this is what they hold and how it changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/program_api.h"

class Machine;

// An entry of the interrupt vector table: a handler of the program's, or a routine of the
// BIOS's own, which is given the machine it runs on.
struct InterruptVector {
  InterruptHandler program = nullptr;
  void (*bios)(Machine& machine) = nullptr;
  bool operator==(const InterruptVector&) const = default;
};

class Dos {
 public:
  // --- standard input: the keyboard's characters, oldest first ---
  void push_key(uint8_t character) { keyboard_.push_back(character); }
  size_t keys_waiting() const { return keyboard_.size(); }
  std::optional<uint8_t> take_key();
  // No character will come any more: a read that finds the buffer empty gives ^Z (1Ah), as
  // DOS does at the end of a redirected input.
  void end_input() { input_ended_ = true; }
  bool input_ended() const { return input_ended_; }

  // --- the vector table ---
  InterruptVector vector(uint8_t number) const { return vectors_[number]; }
  void set_vector(uint8_t number, InterruptVector vector) { vectors_[number] = vector; }

 private:
  std::deque<uint8_t> keyboard_;
  bool input_ended_ = false;
  std::array<InterruptVector, 256> vectors_{};
};

inline constexpr uint8_t end_of_input_character = 0x1A;

// What COMMAND.COM shows when a program has returned to it: a line break, then its prompt.
inline constexpr char command_prompt[] = "\nC:\\>";
