// Faults of the emulated PC that the machine fuzzer (fuzz/) found, each held by a test of the
// behaviour the real hardware has.
#include <gtest/gtest.h>

#include "machine_fixture.h"

namespace {

int handler_runs = 0;
void counting_handler() {
  ++handler_runs;
  port_write_byte(0x20, 0x20);
}

class FuzzFindings : public MachineTest {
 protected:
  FuzzFindings() { handler_runs = 0; }
  void idle_pit_clocks(uint64_t clocks) {
    machine_.idle_until(machine_.now() + clocks * units_per_pit_clock);
  }
  // Timer channel 0 as a rate generator of `divisor` clocks, with the counting handler.
  void start_timer(uint16_t divisor) {
    set_interrupt_vector(8, counting_handler);
    port_write_byte(0x43, 0x34);
    port_write_byte(0x40, static_cast<uint8_t>(divisor));
    port_write_byte(0x40, static_cast<uint8_t>(divisor >> 8));
  }
};

// The 8259's mask register holds a request back from the CPU; the request itself stays latched
// and is delivered once the mask is lifted. A request that came while interrupts were disabled
// and was masked before they were enabled again is held back too.
TEST_F(FuzzFindings, MaskedTimerRequestWaitsForTheMaskToLift) {
  start_timer(1000);
  idle_pit_clocks(10 * 1000);
  EXPECT_EQ(handler_runs, 10);

  port_write_byte(0x21, 0x01);  // mask IRQ 0
  idle_pit_clocks(5 * 1000);
  EXPECT_EQ(handler_runs, 10) << "delivered while masked";
  port_write_byte(0x21, 0x00);
  port_read_byte(0x61);  // the next point of interruption takes the waiting request
  EXPECT_EQ(handler_runs, 11);

  disable_interrupts();
  idle_pit_clocks(1000);        // a request arrives
  port_write_byte(0x21, 0x01);  // and is masked before interrupts come back
  enable_interrupts();
  port_read_byte(0x61);
  EXPECT_EQ(handler_runs, 11) << "delivered while masked";
  port_write_byte(0x21, 0x00);
  port_read_byte(0x61);
  EXPECT_EQ(handler_runs, 12);
}

}  // namespace
