// The 8259 programmable interrupt controller, as far as the PC's IRQ 0 (the timer) goes: the
// request latched on each rising edge of timer channel 0, the mask register, the in-service bit
// that a non-specific end of interrupt clears. IRQ 1-7 are never raised here.
#pragma once

#include <cstdint>

#include "platform/registers.h"

class Pic {
 public:
  // Ports 20h and 21h.
  uint8_t read_port(uint16_t port) const;
  void write_port(uint16_t port, uint8_t value);

  // A rising edge of timer channel 0: the request is latched, masked or not; the mask only
  // holds it back from the processor.
  void request_irq0() { irq0_requested_ = true; }
  // Whether the 8259 passes IRQ 0 on: requested, unmasked, and not already in service.
  bool irq0_pending() const {
    return irq0_requested_ && (mask_ & pic_irq0) == 0 && !irq0_in_service_;
  }
  // The processor's acknowledge: the request becomes in service.
  void acknowledge_irq0() {
    irq0_requested_ = false;
    irq0_in_service_ = true;
  }

  bool irq0_in_service() const { return irq0_in_service_; }
  uint8_t mask() const { return mask_; }

 private:
  bool irq0_requested_ = false;
  bool irq0_in_service_ = false;
  uint8_t mask_ = 0;
};
