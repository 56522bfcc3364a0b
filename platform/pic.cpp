#include "platform/pic.h"

#include "platform/registers.h"

uint8_t Pic::read_port(uint16_t port) const {
  // 20h reads the in-service register (OCW3's default read).
  if (port == Port::pic_command) return irq0_in_service_ ? 0x01 : 0x00;
  return mask_;
}

void Pic::write_port(uint16_t port, uint8_t value) {
  if (port == Port::pic_mask) {
    mask_ = value;
  } else if ((value & 0xE0) == pic_end_of_interrupt) {
    // OCW2, a non-specific end of interrupt: the highest level in service, here IRQ 0.
    irq0_in_service_ = false;
  }
}
