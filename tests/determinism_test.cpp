// The same program and key script give the same run, bit for bit: twice in one process on two
// fresh machines, and twice as two processes of the built program; and nothing below the hosts
// reads the wall clock, the environment, a source of randomness or uninitialised memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/loader.h"
#include "host/trace_writer.h"
#include "platform/frame_hash.h"
#include "platform/machine.h"
#include "program_runner.h"

#if defined(__SANITIZE_ADDRESS__)
#define VGAINTRO_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VGAINTRO_ADDRESS_SANITIZER
#endif
#endif

namespace {

// Everything a run gives out, and when: every port access (the 3DAh polls too) with its
// virtual time, every retrace frame, the speaker's edges and the program's text.
struct RunRecord {
  std::vector<PortAccess> accesses;
  std::vector<uint64_t> frame_hashes;
  std::vector<std::pair<uint64_t, bool>> speaker_edges;
  std::string console;
  std::string trace;  // the --trace lines
  int exit_code = -1;
};

class Recording : public MachineObserver {
 public:
  Recording(RunRecord& record, int32_t key_at_pass) : record_(record), key_at_pass_(key_at_pass) {}
  void on_frame(const RetraceFrame& frame) override {
    record_.frame_hashes.push_back(frame_hash(*frame.picture));
  }
  void on_status_check(Machine& machine) override {
    if (++pass_ == key_at_pass_) machine.push_key(' ');
  }
  void on_console_output(std::string_view text) override { record_.console += text; }
  void on_port_access(const PortAccess& a) override {
    record_.accesses.push_back(a);
    if (traced(a)) record_.trace += trace_line(pass_, a) + "\n";
  }
  void on_speaker(uint64_t pit_clock, bool on) override {
    record_.speaker_edges.emplace_back(pit_clock, on);
  }

 private:
  RunRecord& record_;
  int32_t key_at_pass_;
  int32_t pass_ = -1;
};

RunRecord run_in_process(int32_t key_at_pass) {
  RunRecord record;
  Recording recording(record, key_at_pass);
  const auto machine = std::make_unique<Machine>();
  machine->attach(recording, {.frames = true,
                              .pictures = true,
                              .speaker = true,
                              .ports = true,
                              .console = true,
                              .status_checks = true});
  record.exit_code = run_intro(*machine);
  machine->detach(recording);
  return record;
}

TEST(Determinism, TwoRunsInOneProcessAreTheSame) {
  const RunRecord first = run_in_process(300);
  const RunRecord second = run_in_process(300);
  // The run did happen: the start-up, 300 passes of pictures, the music, the farewell.
  ASSERT_EQ(first.exit_code, 0);
  ASSERT_GT(first.accesses.size(), 1000u);
  ASSERT_GE(first.frame_hashes.size(), 300u);
  ASSERT_GT(first.speaker_edges.size(), 10u);
  ASSERT_NE(first.console.find("Please come again!"), std::string::npos);

  EXPECT_EQ(second.exit_code, first.exit_code);
  ASSERT_EQ(second.accesses.size(), first.accesses.size());
  for (size_t i = 0; i < first.accesses.size(); ++i) {
    ASSERT_EQ(second.accesses[i], first.accesses[i])
        << "access " << i << ": " << trace_line(0, first.accesses[i]) << " then "
        << trace_line(0, second.accesses[i]);
  }
  EXPECT_EQ(second.frame_hashes, first.frame_hashes);
  EXPECT_EQ(second.speaker_edges, first.speaker_edges);
  EXPECT_EQ(second.console, first.console);
}

// --- two processes ---

// Whether the program's help lists an option: outputs that other parts of the program add
// (the sound as a WAV) join the comparison by themselves once they exist.
bool program_offers(const std::string& option) {
  const ScratchFolder scratch;
  return run_vgaintro({"--help"}, scratch).out.find(option) != std::string::npos;
}

struct ProcessRun {
  ProgramResult result;
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
};

ProcessRun run_process(int32_t key_at_pass, bool with_wav) {
  const ScratchFolder scratch;
  const std::vector<int32_t> shot_passes = {0, key_at_pass / 2, key_at_pass - 1};
  std::vector<std::string> arguments = {"--headless", "--key-at", std::to_string(key_at_pass),
                                        "--trace", scratch / "run.trace"};
  for (const int32_t pass : shot_passes) {
    arguments.push_back("--shot");
    arguments.push_back(std::to_string(pass) + ":" +
                        (scratch / ("shot" + std::to_string(pass) + ".png")));
  }
  // The speaker's sound, byte for byte, once the recorder of the sound is there.
  if (with_wav) {
    arguments.push_back("--wav");
    arguments.push_back(scratch / "run.wav");
  }
  ProcessRun run;
  run.result = run_vgaintro(arguments, scratch);
  std::vector<std::string> names = scratch.names();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    run.files.emplace_back(name, read_whole_file(scratch.path() / name));
  }
  return run;
}

// A few passes into each scene, and a short show with its trace checked against the one made
// in this process.
TEST(Determinism, TwoProcessesGiveTheSameFiles) {
  const bool with_wav = program_offers("--wav");
  for (const int32_t key_at_pass : {300, 1300, 4300}) {
    const ProcessRun first = run_process(key_at_pass, with_wav);
    const ProcessRun second = run_process(key_at_pass, with_wav);
    ASSERT_EQ(first.result.exit_code, 0) << first.result.err;
    ASSERT_EQ(second.result.exit_code, 0) << second.result.err;
    EXPECT_EQ(second.result.out, first.result.out);
    ASSERT_EQ(first.files.size(), with_wav ? 5u : 4u) << "key at " << key_at_pass;
    ASSERT_EQ(second.files.size(), first.files.size());
    for (size_t i = 0; i < first.files.size(); ++i) {
      EXPECT_EQ(second.files[i].first, first.files[i].first);
      EXPECT_FALSE(first.files[i].second.empty()) << first.files[i].first;
      EXPECT_TRUE(second.files[i].second == first.files[i].second)
          << first.files[i].first << " differs between two runs with the key at " << key_at_pass;
    }
    if (key_at_pass == 300) {
      const auto trace = std::find_if(first.files.begin(), first.files.end(),
                                      [](const auto& file) { return file.first == "run.trace"; });
      ASSERT_NE(trace, first.files.end());
      EXPECT_TRUE(trace->second == run_in_process(300).trace)
          << "the program's trace differs from the same run in this process";
    }
  }
}

// --- what the platform and the intro may not read ---

// Memcheck over a headless run into the third scene: every byte the program reads was written
// first. An AddressSanitizer build cannot run under it; the release build's tests do.
TEST(Determinism, NoUninitialisedReadsUnderMemcheck) {
#if defined(VGAINTRO_ADDRESS_SANITIZER)
  GTEST_SKIP() << "an AddressSanitizer build does not run under valgrind";
#endif
  const ScratchFolder scratch;
  const ProgramResult version = run_program("valgrind", {"--version"}, scratch);
  ASSERT_EQ(version.exit_code, 0) << "valgrind is needed for this test (scripts/install-deps.sh)";
  const ProgramResult result =
      run_program("valgrind",
                  {"--tool=memcheck", "--error-exitcode=99", "--leak-check=full", "--quiet",
                   vgaintro_program, "--headless", "--key-at", "4300", "--trace",
                   scratch / "run.trace", "--shot", "4299:" + (scratch / "shot.png")},
                  scratch);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("Please come again!"), std::string::npos);
}

// The calls and names that would let the world into the run: the wall clock, the environment,
// randomness, the process's identity, the build's date.
std::set<std::string> words(const std::string& text) {
  std::set<std::string> result;
  std::istringstream in(text);
  for (std::string word; in >> word;) result.insert(word);
  return result;
}
const std::set<std::string> forbidden_calls = words(
    "time clock clock_gettime gettimeofday timespec_get localtime gmtime ftime "  // the clock
    "getenv secure_getenv setenv putenv "                                         // environment
    "rand srand random srandom drand48 lrand48 getrandom arc4random "             // randomness
    "getpid __rdtsc SDL_GetPerformanceCounter");
const std::set<std::string> forbidden_names = words(
    "chrono system_clock steady_clock high_resolution_clock environ random_device "
    "default_random_engine __DATE__ __TIME__ __TIMESTAMP__");
const char* const forbidden_name_prefixes[] = {"SDL_GetTicks", "mt19937", "minstd_rand"};
const char* const forbidden_headers[] = {"<chrono>", "<ctime>", "<time.h>", "<sys/time.h>",
                                         "<random>"};

bool is_identifier_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The first forbidden use in a line of source, comments left aside; empty if none.
std::string forbidden_in(std::string line) {
  if (const size_t comment = line.find("//"); comment != std::string::npos) line.resize(comment);
  if (line.find('#') != std::string::npos && line.find("include") != std::string::npos) {
    for (const char* header : forbidden_headers) {
      if (line.find(header) != std::string::npos) return header;
    }
  }
  for (const char* device : {"/dev/random", "/dev/urandom"}) {
    if (line.find(device) != std::string::npos) return device;
  }
  for (size_t i = 0; i < line.size();) {
    if (!is_identifier_char(line[i])) {
      ++i;
      continue;
    }
    const size_t begin = i;
    while (i < line.size() && is_identifier_char(line[i])) ++i;
    if (std::isdigit(static_cast<unsigned char>(line[begin]))) continue;  // a number
    std::string name = line.substr(begin, i - begin);
    size_t next = i;
    while (next < line.size() && line[next] == ' ') ++next;
    const bool called = next < line.size() && line[next] == '(';
    if (called && forbidden_calls.count(name)) return name + "(";
    if (forbidden_names.count(name)) return name;
    for (const char* prefix : forbidden_name_prefixes) {
      if (name.rfind(prefix, 0) == 0) return name;
    }
  }
  return {};
}

TEST(Determinism, SourceCheckFindsWhatItLooksFor) {
  const char* const flagged[] = {
      "auto t = std::chrono::steady_clock::now();",
      "#include <ctime>",
      "const char* home = getenv(\"HOME\");",
      "srand(1); int r = rand();",
      "std::random_device device;",
      "const time_t now = time(nullptr);",
      "clock_gettime(CLOCK_MONOTONIC, &moment);",
      "uint32_t ticks = SDL_GetTicks();",
      "const char built[] = __DATE__;",
  };
  const char* const clean[] = {
      "const uint64_t edge = pit_.next_timer_edge(pit_clock() + 1);",
      "void idle_until(MachineTime time);",
      "return operand(x);  // nothing here reads the wall clock, time() or getenv()",
      "const bool refresh = (now_ / refresh_units) & 1;",
      "uint8_t random_looking_table[4];",
  };
  for (const char* line : flagged) EXPECT_NE(forbidden_in(line), "") << line;
  for (const char* line : clean) EXPECT_EQ(forbidden_in(line), "") << line;
}

TEST(Determinism, PlatformAndIntroUseNoClockEnvironmentOrRandomness) {
  size_t files = 0;
  for (const char* folder : {"platform", "driver", "display", "scenes", "music"}) {
    const std::filesystem::path root = std::filesystem::path(VGAINTRO_SOURCE_DIR) / folder;
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      ++files;
      std::ifstream in(entry.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string found = forbidden_in(line);
        EXPECT_EQ(found, "") << entry.path().string() << ":" << number << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
