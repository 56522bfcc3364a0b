// The whole show on the machine, with nobody at the keyboard, summed up in a few lines: the hash
// of every 100th frame composed at a retrace (as tests/fixtures/whole_show.txt keeps them), the
// speaker's samples, and every port access with its moment. Built natively and for WebAssembly,
// the two must print the same.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/loader.h"
#include "platform/frame_hash.h"
#include "platform/machine.h"
#include "platform/speaker_feed.h"

namespace {

class Summary : public MachineObserver {
 public:
  explicit Summary(Machine& machine) : machine_(machine), feed_(machine) {
    machine.attach(*this, {.pictures = true, .ports = true});
  }
  ~Summary() { machine_.detach(*this); }

  void on_frame(const RetraceFrame& frame) override {
    if (frames_ % 100 == 0) {
      std::printf("frame%04llu %llx\n", static_cast<unsigned long long>(frames_),
                  static_cast<unsigned long long>(frame_hash(*frame.picture)));
    }
    ++frames_;
    take_samples(frame.time / units_per_pit_clock);
  }
  void on_port_access(const PortAccess& a) override {
    ++accesses_;
    // One round an access (there are a hundred million): its moment and what it was.
    const uint64_t what = static_cast<uint64_t>(a.source) << 56 |
                          static_cast<uint64_t>(a.kind) << 48 |
                          static_cast<uint64_t>(a.port) << 32 | a.value;
    access_hash_ = (access_hash_ ^ a.time) * fnv1a_prime;
    access_hash_ = (access_hash_ ^ what) * fnv1a_prime;
  }

  void print_totals() {
    take_samples(machine_.pit_clock());
    std::printf("frames %llu\n", static_cast<unsigned long long>(frames_));
    std::printf("samples %llu %llx\n", static_cast<unsigned long long>(feed_.samples_rendered()),
                static_cast<unsigned long long>(sample_hash_));
    std::printf("accesses %llu %llx\n", static_cast<unsigned long long>(accesses_),
                static_cast<unsigned long long>(access_hash_));
  }

 private:
  void take_samples(uint64_t pit_clock) {
    samples_.clear();
    feed_.render_until(pit_clock, samples_);
    sample_hash_ = fnv1a(samples_.data(), samples_.size() * sizeof(int16_t), sample_hash_);
  }

  Machine& machine_;
  SpeakerFeed feed_;
  std::vector<int16_t> samples_;
  uint64_t frames_ = 0;
  uint64_t accesses_ = 0;
  uint64_t access_hash_ = fnv1a_offset_basis;
  uint64_t sample_hash_ = fnv1a_offset_basis;
};

}  // namespace

int main() {
  Machine machine;
  Summary summary(machine);
  const int exit_code = run_intro(machine);
  summary.print_totals();
  std::printf("exit %d\n", exit_code);
  return 0;
}
