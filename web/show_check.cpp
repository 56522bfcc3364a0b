// The whole show on the machine, with nobody at the keyboard, summed up in a few lines: the hash
// of every 100th frame composed at a retrace (as tests/fixtures/whole_show.txt keeps them), the
// speaker's samples, and every port access with its moment; and whether the fibers' stacks are
// aligned as the compiler expects. Built natively and for WebAssembly, the two must print the
// same.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/loader.h"
#include "platform/fiber.h"
#include "platform/frame_hash.h"
#include "platform/machine.h"
#include "platform/speaker_feed.h"

namespace {

void note_misaligned_stack(void* aligned) {
  alignas(16) char local[16] = {};
  // Through a volatile, or the compiler would take the alignment as given.
  const volatile uintptr_t address = reinterpret_cast<uintptr_t>(&local[0]);
  if (address % 16 != 0) *static_cast<bool*>(aligned) = false;
}

// Code compiled for a stack pointer 16-byte aligned finds its locals in the wrong place on a
// stack that is not (in the page, the composer's locals were scrambled): each fiber's stack is
// aligned wherever the allocator put it, here after blocks of 8 to 32 bytes.
bool fiber_stacks_aligned() {
  bool aligned = true;
  std::vector<std::unique_ptr<char[]>> spacers;
  for (size_t spacer = 8; spacer <= 32; spacer += 8) {
    spacers.push_back(std::make_unique<char[]>(spacer));
    Fiber fiber(note_misaligned_stack, &aligned, size_t{64} * 1024);
    fiber.resume();
  }
  return aligned;
}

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
  std::printf("fiber stacks %s\n", fiber_stacks_aligned() ? "aligned" : "misaligned");
  Machine machine;
  Summary summary(machine);
  const int exit_code = run_intro(machine);
  summary.print_totals();
  std::printf("exit %d\n", exit_code);
  return 0;
}
