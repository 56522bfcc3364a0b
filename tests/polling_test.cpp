// A polling loop of Input Status #1 as one operation (port_read_until) against the loop of
// single reads it stands for, on many random states: the same values, the same moments of every
// interrupt, frame and step end, the same clock afterwards.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "machine_fixture.h"
#include "platform/registers.h"

namespace {

struct Trial {
  MachineTime start;  // idle this long before the polls
  uint16_t divisor;   // timer channel 0's, with a handler that sends the end of interrupt
  bool interrupts_disabled;
  std::vector<std::pair<uint8_t, uint8_t>> polls;  // mask, expected value
  enum class Steps { whole, frames, strides } steps;
  MachineTime stride;
};

struct Result {
  std::vector<uint8_t> values;
  std::vector<MachineTime> handler_times;
  std::vector<std::pair<MachineTime, MachineTime>> frames;  // the retrace, the moment told
  std::vector<MachineTime> step_ends;
  MachineTime end = 0;
  bool operator==(const Result&) const = default;
};

Machine* polled_machine = nullptr;
Result* polled_result = nullptr;
void counting_handler() {
  polled_result->handler_times.push_back(polled_machine->now());
  port_write_byte(Port::pic_command, pic_end_of_interrupt);
}

Result run(const Trial& trial, bool single_reads) {
  Result result;
  Machine machine;
  polled_machine = &machine;
  polled_result = &result;
  const FrameWatch frames(machine, false, [&](const RetraceFrame& f) {
    result.frames.emplace_back(f.time, machine.now());
  });
  machine.load_program([&] {
    machine.idle_until(trial.start);
    set_interrupt_vector(8, counting_handler);
    port_write_byte(Port::pit_mode_control, 0x34);
    port_write_byte(Port::pit_channel0, static_cast<uint8_t>(trial.divisor));
    port_write_byte(Port::pit_channel0, static_cast<uint8_t>(trial.divisor >> 8));
    if (trial.interrupts_disabled) disable_interrupts();
    for (const auto& [mask, expected] : trial.polls) {
      uint8_t value = 0;
      if (single_reads) {
        do {
          value = port_read_byte(Port::input_status_1);
        } while ((value & mask) != expected);
      } else {
        value = port_read_until(Port::input_status_1, mask, expected);
      }
      result.values.push_back(value);
    }
    enable_interrupts();
    return 0;
  });
  for (;;) {
    Machine::StepEnd end = Machine::StepEnd::reached;
    switch (trial.steps) {
      case Trial::Steps::whole:
        end = machine.run();
        break;
      case Trial::Steps::frames:
        end = machine.run_to_next_frame();
        break;
      case Trial::Steps::strides:
        end = machine.run_until(machine.now() + trial.stride);
        break;
    }
    result.step_ends.push_back(machine.now());
    if (end == Machine::StepEnd::program_ended) break;
  }
  result.end = machine.now();
  return result;
}

TEST(Polling, OneOperationEqualsTheLoopOfSingleReads) {
  // The masks and values a loop can wait for: each comes round in every frame.
  const std::pair<uint8_t, uint8_t> waits[] = {{0x08, 0x08}, {0x08, 0x00}, {0x01, 0x00},
                                               {0x01, 0x01}, {0x09, 0x00}, {0x09, 0x09},
                                               {0x09, 0x01}};
  const uint16_t divisors[] = {0, 19912, 1000, 97, 30};  // 0: 65536, the BIOS's rate
  std::mt19937 random(20261222);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  int with_interrupts = 0;
  for (int i = 0; i < 300; ++i) {
    Trial trial;
    trial.start = random() % (3 * units_per_frame);
    trial.divisor = divisors[pick(std::size(divisors))];
    trial.interrupts_disabled = pick(4) == 0;
    for (size_t n = 2 + pick(5); n > 0; --n) trial.polls.push_back(waits[pick(std::size(waits))]);
    trial.steps = static_cast<Trial::Steps>(pick(3));
    trial.stride = 1 + random() % (2 * units_per_line);
    const Result single = run(trial, true);
    const Result fast = run(trial, false);
    with_interrupts += !single.handler_times.empty();
    ASSERT_EQ(fast.values, single.values) << "trial " << i;
    ASSERT_EQ(fast.handler_times, single.handler_times) << "trial " << i;
    ASSERT_EQ(fast.frames, single.frames) << "trial " << i;
    ASSERT_EQ(fast.step_ends, single.step_ends) << "trial " << i;
    ASSERT_EQ(fast.end, single.end) << "trial " << i;
  }
  EXPECT_GT(with_interrupts, 90) << "a good share of the trials takes interrupts in the polls";
}

// The status bits change exactly where a read sees them change.
TEST(Polling, StatusChangesWhereTheReadsSeeThem) {
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    const MachineTime t = random() % (2 * units_per_frame);
    for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x08}, uint8_t{0x09}}) {
      const MachineTime change = Vga::input_status_change_after(t, mask);
      ASSERT_GT(change, t);
      const uint8_t before = Vga::input_status(t) & mask;
      EXPECT_EQ(Vga::input_status(change - 1) & mask, before) << t << " mask " << int{mask};
      EXPECT_NE(Vga::input_status(change) & mask, before) << t << " mask " << int{mask};
    }
  }
  EXPECT_EQ(Vga::input_status_change_after(123, 0x02), ~MachineTime{0}) << "bit 1 never changes";
}

}  // namespace
