#include "platform/pic.h"

uint8_t Pic::read_port(uint16_t port) const {
  // 20h reads the in-service register (OCW3's default read).
  if (port == Port::pic_command) return irq0_in_service_ ? pic_irq0 : 0;
  return mask_;
}

void Pic::write_port(uint16_t port, uint8_t value) {
  if (port == Port::pic_mask) {
    mask_ = value;
  } else if (Ocw2::command.of(value) == Ocw2::non_specific_end_of_interrupt) {
    // OCW2, a non-specific end of interrupt: the highest level in service, here IRQ 0.
    irq0_in_service_ = false;
  }
}
