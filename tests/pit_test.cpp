// Timer channel 2 as the speaker's square wave: its edges, a new count, the gate.
#include "platform/pit.h"

#include <gtest/gtest.h>

#include <vector>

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
