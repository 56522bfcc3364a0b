// The program's operations, on the machine bound to run it (program_binding.h). This is the one
// place that reaches a machine without being given it.
#include "platform/program_api.h"

#include <cstdio>
#include <cstdlib>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/program_binding.h"

namespace {

thread_local Machine* bound_machine = nullptr;

Machine& machine() {
  if (bound_machine == nullptr) {
    std::fputs(
        "vgaintro: the program called a platform operation with no machine running it "
        "(load it with Machine::load_program and step the machine, or bind one with "
        "ProgramBinding)\n",
        stderr);
    std::abort();
  }
  return *bound_machine;
}

// The BIOS's own routines that a vector may hold. A saved vector (program_api.h) is the address
// of the routine it names, a handler of the program's or one of these.
using BiosRoutine = void (*)(Machine&);
constexpr BiosRoutine bios_routines[] = {bios_timer_interrupt};

SavedInterruptVector saved_vector_of(uintptr_t address) {
  return static_cast<SavedInterruptVector>(address);
}

}  // namespace

ProgramBinding::ProgramBinding(Machine& machine) : previous_(bound_machine) {
  bound_machine = &machine;
}
ProgramBinding::~ProgramBinding() {
  bound_machine = previous_;
}

void port_write_byte(uint16_t port, uint8_t value) {
  machine().out_byte(port, value);
}
uint8_t port_read_byte(uint16_t port) {
  return machine().in_byte(port);
}
uint8_t port_read_until(uint16_t port, uint8_t mask, uint8_t expected) {
  return machine().in_byte_until(port, mask, expected);
}
void port_write_word(uint16_t port, uint16_t value) {
  machine().out_word(port, value);
}
uint8_t far_read_byte(FarAddress address) {
  return machine().read_memory(address);
}
void far_write_byte(FarAddress address, uint8_t value) {
  machine().write_memory(address, value);
}
void far_copy(FarAddress destination, const uint8_t* source, uint16_t count) {
  machine().copy_to_memory(destination, source, count);
}
BiosRegisters video_bios_call(BiosRegisters registers) {
  return machine().video_bios(registers);
}
bool console_key_waiting() {
  return machine().dos_key_waiting();
}
uint8_t console_read_key() {
  return machine().dos_read_key();
}
void console_write(const char* text) {
  machine().dos_write(text);
}
SavedInterruptVector get_interrupt_vector(uint8_t number) {
  const InterruptVector vector = machine().dos_get_vector(number);
  if (vector.bios != nullptr) return saved_vector_of(reinterpret_cast<uintptr_t>(vector.bios));
  return saved_vector_of(reinterpret_cast<uintptr_t>(vector.program));
}
void set_interrupt_vector(uint8_t number, InterruptHandler handler) {
  machine().dos_set_vector(number, InterruptVector{handler, nullptr});
}
void restore_interrupt_vector(uint8_t number, SavedInterruptVector saved) {
  const auto address = static_cast<uintptr_t>(saved);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a saved vector is the handler's address (above)
  InterruptVector vector{reinterpret_cast<InterruptHandler>(address), nullptr};
  for (const BiosRoutine routine : bios_routines) {
    if (address == reinterpret_cast<uintptr_t>(routine)) vector = {nullptr, routine};
  }
  machine().dos_set_vector(number, vector);
}
void disable_interrupts() {
  machine().cli();
}
void enable_interrupts() {
  machine().sti();
}
