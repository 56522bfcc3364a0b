// Where the show's passes fall in its sound: for each pass named on the command line, the
// number of --wav samples before the status check that begins it (sample n is the sound at
// n / 48000 s after power-on). The page's sound(from, to) is the --wav file's samples between
// the two numbers; its checks slice the native WAV with them.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/loader.h"
#include "platform/machine.h"
#include "platform/speaker_synth.h"

namespace {

class PassSamples : public MachineObserver {
 public:
  explicit PassSamples(std::vector<int> passes) : passes_(std::move(passes)) {}

  void on_status_check(Machine& machine) override {
    ++pass_;
    // Samples n with n / 48000 s before the check's moment, as the synthesiser counts them.
    const uint64_t clock = machine.pit_clock();
    const uint64_t before = (clock * SpeakerSynth::sample_rate_hz + SpeakerSynth::pit_clock_hz - 1) /
                            SpeakerSynth::pit_clock_hz;
    for (const int pass : passes_) {
      if (pass == pass_) {
        std::printf("%d %llu\n", pass, static_cast<unsigned long long>(before));
      }
    }
  }

 private:
  std::vector<int> passes_;
  int pass_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> passes;
  for (int i = 1; i < argc; ++i) passes.push_back(std::atoi(argv[i]));
  Machine machine;
  PassSamples samples(std::move(passes));
  machine.attach(samples, {.status_checks = true});
  run_intro(machine);
  machine.detach(samples);
  return 0;
}
