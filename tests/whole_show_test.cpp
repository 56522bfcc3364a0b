// The whole show against its fixture: the hash of every 100th frame composed at a retrace, and
// of the WAV and the trace that `vgaintro --headless --wav --trace` writes. Whatever carries the
// show (how the machine is stepped, who observes it), every picture, trace line and sample stays
// what it is. VGAINTRO_UPDATE_FIXTURES=1 writes the fixture anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "app/loader.h"
#include "platform/frame_hash.h"
#include "platform/machine.h"
#include "program_runner.h"

namespace {

const std::string fixture_path = VGAINTRO_SOURCE_DIR "/tests/fixtures/whole_show.txt";
constexpr uint64_t frame_stride = 100;

std::string hex(uint64_t value) {
  std::ostringstream s;
  s << std::hex << value;
  return s.str();
}

// The fixture's lines, "name value", by name.
using Figures = std::map<std::string, std::string>;

Figures read_fixture() {
  Figures figures;
  std::ifstream in(fixture_path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, value;
    if (fields >> name >> value) figures[name] = value;
  }
  return figures;
}

void write_fixture(const Figures& figures) {
  std::ofstream out(fixture_path);
  out << "# The whole show: FNV-1a 64 hashes of every 100th retrace frame (pixels, then palette)\n"
         "# and of the files of vgaintro --headless --wav --trace. Written by whole_show_test.\n";
  for (const auto& [name, value] : figures) out << name << ' ' << value << '\n';
}

class FrameHashes : public MachineObserver {
 public:
  explicit FrameHashes(Figures& figures) : figures_(figures) {}
  void on_frame(const RetraceFrame& retrace) override {
    const Frame& frame = *retrace.picture;
    if (frames_ % frame_stride == 0) {
      const uint64_t hash = frame_hash(frame);
      char name[32];
      std::snprintf(name, sizeof name, "frame%04llu", static_cast<unsigned long long>(frames_));
      figures_[name] = hex(hash);
    }
    ++frames_;
  }
  uint64_t frames() const { return frames_; }

 private:
  Figures& figures_;
  uint64_t frames_ = 0;
};

TEST(WholeShow, FramesSoundAndTraceEqualTheFixture) {
  Figures figures;
  FrameHashes host(figures);
  {
    Machine machine;
    machine.attach(host, {.pictures = true});
    ASSERT_EQ(run_intro(machine), 0);
    machine.detach(host);
  }
  figures["frames"] = std::to_string(host.frames());

  const ScratchFolder scratch;
  const ProgramResult run = run_vgaintro(
      {"--headless", "--wav", scratch / "show.wav", "--trace", scratch / "show.trace"}, scratch);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto file_figures = [&](const std::string& name) {
    const std::string bytes = read_whole_file(scratch.path() / name);
    return std::make_pair(std::to_string(bytes.size()), hex(fnv1a(bytes.data(), bytes.size())));
  };
  for (const char* name : {"show.wav", "show.trace"}) {
    std::tie(figures[std::string(name) + ".bytes"], figures[std::string(name) + ".hash"]) =
        file_figures(name);
  }
  // Without the trace nobody watches the ports, and the retrace polls are passed through in
  // closed form: the sound is the same.
  const ProgramResult untraced =
      run_vgaintro({"--headless", "--wav", scratch / "untraced.wav"}, scratch);
  ASSERT_EQ(untraced.exit_code, 0) << untraced.err;
  EXPECT_EQ(file_figures("untraced.wav"), file_figures("show.wav"));

  if (std::getenv("VGAINTRO_UPDATE_FIXTURES") != nullptr) write_fixture(figures);
  const Figures expected = read_fixture();
  ASSERT_FALSE(expected.empty()) << fixture_path << " is missing";
  EXPECT_EQ(figures.size(), expected.size());
  for (const auto& [name, value] : expected) {
    const auto found = figures.find(name);
    ASSERT_NE(found, figures.end()) << name;
    EXPECT_EQ(found->second, value) << name << " differs from the fixture";
  }
}

}  // namespace
