// The program's operations, on the machine it runs on.
#include "platform/program_api.h"

#include "platform/machine.h"

void port_write_byte(uint16_t port, uint8_t value) {
  current_machine().out_byte(port, value);
}
uint8_t port_read_byte(uint16_t port) {
  return current_machine().in_byte(port);
}
void port_write_word(uint16_t port, uint16_t value) {
  current_machine().out_word(port, value);
}
uint8_t far_read_byte(FarAddress address) {
  return current_machine().read_memory(address);
}
void far_write_byte(FarAddress address, uint8_t value) {
  current_machine().write_memory(address, value);
}
void far_copy(FarAddress destination, const uint8_t* source, uint16_t count) {
  current_machine().copy_to_memory(destination, source, count);
}
BiosRegisters video_bios_call(BiosRegisters registers) {
  return current_machine().video_bios(registers);
}
bool console_key_waiting() {
  return current_machine().dos_key_waiting();
}
uint8_t console_read_key() {
  return current_machine().dos_read_key();
}
void console_write(const char* text) {
  current_machine().dos_write(text);
}
InterruptHandler get_interrupt_vector(uint8_t number) {
  return current_machine().dos_get_vector(number);
}
void set_interrupt_vector(uint8_t number, InterruptHandler handler) {
  current_machine().dos_set_vector(number, handler);
}
void disable_interrupts() {
  current_machine().cli();
}
void enable_interrupts() {
  current_machine().sti();
}
