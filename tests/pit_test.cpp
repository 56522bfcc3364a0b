// Timer channel 2 as the speaker's square wave: its edges, a new count, the gate; and the counter
// latch of channels 0 and 2.
#include "platform/pit.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/registers.h"

namespace {

struct Edge {
  uint64_t clock;
  bool high;
  bool operator==(const Edge&) const = default;
};
void PrintTo(const Edge& e, std::ostream* os) {
  *os << e.clock << (e.high ? " up" : " down");
}

class Channel2Test : public ::testing::Test {
 protected:
  Channel2Test() {
    pit_.set_speaker_listener([this](uint64_t clock, bool high) {
      edges_.push_back({clock, high});
    });
    pit_.write_port(0x43, 0xB6, 0);  // channel 2, low then high byte, mode 3
  }
  void count(uint16_t divisor, uint64_t clock) {
    pit_.write_port(0x42, static_cast<uint8_t>(divisor), clock);
    pit_.write_port(0x42, static_cast<uint8_t>(divisor >> 8), clock);
  }
  Pit pit_;
  std::vector<Edge> edges_;
};

}  // namespace

TEST_F(Channel2Test, SquareWaveHalves) {
  struct Case {
    uint16_t divisor;
    std::vector<Edge> edges;  // from a count loaded at clock 10 with the gate open
  };
  const Case cases[] = {
      {1000, {{511, false}, {1011, true}, {1511, false}, {2011, true}}},
      {1001, {{512, false}, {1012, true}, {1513, false}, {2013, true}}},  // odd: high one longer
      {18, {{20, false}, {29, true}, {38, false}, {47, true}}},
  };
  for (const Case& c : cases) {
    Pit pit;
    std::vector<Edge> edges;
    pit.set_speaker_listener([&](uint64_t clock, bool high) { edges.push_back({clock, high}); });
    pit.write_port(0x43, 0xB6, 0);
    pit.set_speaker_gate(true, 0);
    pit.write_port(0x42, static_cast<uint8_t>(c.divisor), 10);
    pit.write_port(0x42, static_cast<uint8_t>(c.divisor >> 8), 10);
    pit.speaker_output(c.edges.back().clock);
    EXPECT_EQ(edges, c.edges) << "divisor " << c.divisor;
  }
}

TEST_F(Channel2Test, NewCountTakesEffectAtTheEndOfTheHalfCycle) {
  pit_.set_speaker_gate(true, 0);
  count(1000, 0);   // halves end at 501, 1001, 1501, ...
  count(200, 700);  // in the low half that began at 501
  pit_.speaker_output(1401);
  EXPECT_EQ(
      edges_,
      (std::vector<Edge>{
          {501, false}, {1001, true}, {1101, false}, {1201, true}, {1301, false}, {1401, true}}));
}

TEST_F(Channel2Test, GateStopsTheWaveAndRestartsItHigh) {
  pit_.set_speaker_gate(true, 0);
  count(1000, 0);
  pit_.speaker_output(600);  // low since 501
  pit_.set_speaker_gate(false, 600);
  EXPECT_TRUE(pit_.speaker_output(5000));
  pit_.set_speaker_gate(true, 5000);
  pit_.speaker_output(6000);
  EXPECT_EQ(edges_, (std::vector<Edge>{{501, false}, {600, true}, {5501, false}}));
}

// Channel 2's counter as a read finds it: loaded a clock after the count is written (an odd count
// less one), down by two a clock, loaded again at each change of the output; an odd count's
// high half ends on a clock at 0. A low gate holds the counter; a rising gate loads it again.
TEST(Channel2Count, ReadsAsTheCounterStands) {
  struct GateChange {
    uint64_t clock;
    bool open;
  };
  struct Read {
    uint64_t clock;
    uint16_t count;
  };
  struct Case {
    const char* name;
    uint16_t divisor;  // written at clock 10
    std::vector<GateChange> gate;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"even", 1000, {{0, true}}, {{11, 1000}, {100, 822}, {510, 2}, {511, 1000}, {1010, 2}}},
      {"odd", 1001, {{0, true}}, {{11, 1000}, {510, 2}, {511, 0}, {512, 1000}, {1011, 2}}},
      {"loaded with the gate low", 1000, {}, {{100, 1000}, {5000, 1000}}},
      {"odd, loaded with the gate low", 1001, {}, {{100, 1000}}},
      {"held by the gate, loaded again as it rises",
       1000,
       {{0, true}, {100, false}, {3000, true}},
       {{2000, 822}, {3001, 1000}, {3100, 802}}},
  };
  for (const Case& c : cases) {
    Pit pit;
    pit.write_port(
        Port::pit_mode_control,
        PitControlWord::mode_byte(2, PitControlWord::low_then_high, PitControlWord::square_wave),
        0);
    size_t next_change = 0;
    const auto gate_until = [&](uint64_t clock) {
      for (; next_change < c.gate.size() && c.gate[next_change].clock <= clock; ++next_change) {
        pit.set_speaker_gate(c.gate[next_change].open, c.gate[next_change].clock);
      }
    };
    gate_until(10);
    pit.write_port(Port::pit_channel2, static_cast<uint8_t>(c.divisor), 10);
    pit.write_port(Port::pit_channel2, static_cast<uint8_t>(c.divisor >> 8), 10);
    for (const Read& r : c.reads) {
      gate_until(r.clock);
      pit.write_port(Port::pit_mode_control, PitControlWord::latch_command(2), r.clock);
      const uint8_t low = pit.read_port(Port::pit_channel2, r.clock);
      const uint16_t count =
          static_cast<uint16_t>(low | pit.read_port(Port::pit_channel2, r.clock) << 8);
      EXPECT_EQ(count, r.count) << c.name << ", clock " << r.clock;
    }
  }
}

// A latched count is held until it is read out in full, whatever the counter does meanwhile and
// however often it is latched again; then a new latch takes the count of its own moment. The
// count is written at clock 10 and loaded at clock 11; channel 0 (mode 2) counts down by one a
// clock from the count, channel 2 (mode 3) by two through each half of the wave.
TEST(PitLatch, HoldsTheFirstLatchedCountUntilItIsRead) {
  using PitControlWord::high_byte, PitControlWord::low_byte, PitControlWord::low_then_high;
  struct Case {
    uint8_t counter;
    uint8_t access;
    uint16_t count;
    uint16_t at_100;  // the count at clock 100, latched first
    uint16_t at_650;  // the count at clock 650, latched after the first is read
  };
  const Case cases[] = {
      {0, low_then_high, 1000, 911, 361},  // 1000 - 89; 1000 - 639
      {0, low_byte, 200, 111, 161},        // 200 - 89; 200 - 639 % 200
      {0, high_byte, 0x1000, 0x0FA7, 0x0D81},
      {2, low_then_high, 1000, 822, 722},  // (511 - 100) * 2; (1011 - 650) * 2
      {2, low_byte, 200, 22, 122},         // halves of 100 clocks end at 111 and 711
      {2, high_byte, 0x1000, 0x0F4E, 0x0B02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "counter " << int{c.counter} << ", access " << int{c.access});
    Pit pit;
    const uint16_t port = c.counter == 0 ? Port::pit_channel0 : Port::pit_channel2;
    const uint8_t mode =
        c.counter == 0 ? PitControlWord::rate_generator : PitControlWord::square_wave;
    const uint8_t latch = PitControlWord::latch_command(c.counter);
    pit.set_speaker_gate(true, 0);
    pit.write_port(Port::pit_mode_control, PitControlWord::mode_byte(c.counter, c.access, mode), 0);
    if (c.access != high_byte) pit.write_port(port, static_cast<uint8_t>(c.count), 10);
    if (c.access != low_byte) pit.write_port(port, static_cast<uint8_t>(c.count >> 8), 10);
    // The count as the access reads it: one byte, or the low byte and then the high one.
    const auto read = [&](uint64_t clock) {
      if (c.access == low_byte) return static_cast<uint16_t>(pit.read_port(port, clock));
      if (c.access == high_byte) return static_cast<uint16_t>(pit.read_port(port, clock) << 8);
      const uint8_t low = pit.read_port(port, clock);
      return static_cast<uint16_t>(low | pit.read_port(port, clock + 5) << 8);
    };
    const uint16_t bytes_read = c.access == low_byte    ? 0x00FF
                                : c.access == high_byte ? 0xFF00
                                                        : 0xFFFF;

    pit.write_port(Port::pit_mode_control, latch, 100);
    pit.write_port(Port::pit_mode_control, latch, 433);  // held: changes nothing
    EXPECT_EQ(read(500), c.at_100 & bytes_read);
    pit.write_port(Port::pit_mode_control, latch, 650);
    EXPECT_EQ(read(800), c.at_650 & bytes_read);
  }
}

// In access mode 3 the latch holds both bytes: a latch command between the low and the high
// byte changes nothing, and the high byte read is the first latch's.
TEST(PitLatch, HoldsBothBytesBetweenTheLowAndTheHighRead) {
  for (const uint8_t number : {uint8_t{0}, uint8_t{2}}) {
    SCOPED_TRACE(testing::Message() << "counter " << int{number});
    Pit pit;
    const uint16_t port = number == 0 ? Port::pit_channel0 : Port::pit_channel2;
    const uint8_t latch = PitControlWord::latch_command(number);
    pit.set_speaker_gate(true, 0);
    pit.write_port(Port::pit_mode_control,
                   PitControlWord::mode_byte(
                       number, PitControlWord::low_then_high,
                       number == 0 ? PitControlWord::rate_generator : PitControlWord::square_wave),
                   0);
    pit.write_port(port, 0x00, 10);  // 4000h: the high byte moves by one every 256 clocks
    pit.write_port(port, 0x40, 10);
    const uint16_t at_100 = number == 0 ? 0x4000 - 89 : (11 + 0x2000 - 100) * 2;
    pit.write_port(Port::pit_mode_control, latch, 100);
    EXPECT_EQ(int{pit.read_port(port, 200)}, at_100 & 0xFF);
    pit.write_port(Port::pit_mode_control, latch, 1500);
    EXPECT_EQ(int{pit.read_port(port, 1600)}, at_100 >> 8);
  }
}
