// Where the show's passes fall in its sound: for each pass named on the command line, the
// number of --wav samples before the status check that begins it (sample n is the sound at
// n / 48000 s after power-on). The page's sound(from, to) is the --wav file's samples between
// the two numbers; its checks slice the native WAV with them. With --facts instead, what the
// native program knows of the show (its last pass, its frame rate), for the checks to hold the
// page to.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/loader.h"
#include "platform/machine.h"
#include "platform/speaker_synth.h"

namespace {

class PassSamples : public MachineObserver {
 public:
  explicit PassSamples(std::vector<int> passes) : passes_(std::move(passes)) {}

  void on_status_check(Machine& machine) override {
    // Samples n with n / 48000 s before the check's moment, as the synthesiser counts them.
    const uint64_t clock = machine.pit_clock();
    const uint64_t before =
        (clock * SpeakerSynth::sample_rate_hz + SpeakerSynth::pit_clock_hz - 1) /
        SpeakerSynth::pit_clock_hz;
    for (const int pass : passes_) {
      if (pass == machine.pass()) {
        std::printf("%d %llu\n", pass, static_cast<unsigned long long>(before));
      }
    }
  }

 private:
  std::vector<int> passes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--facts") {
    std::printf("last_pass %d\nframes_per_second %.9f\n", show_facts().last_pass, frame_rate_hz);
    return 0;
  }
  std::vector<int> passes;
  for (int i = 1; i < argc; ++i) passes.push_back(std::atoi(argv[i]));
  Machine machine;
  PassSamples samples(std::move(passes));
  machine.attach(samples, {.status_checks = true});
  run_intro(machine);
  machine.detach(samples);
  return 0;
}
