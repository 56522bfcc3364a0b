// How every program of the project writes its files (files/output_file.h), given what a hostile
// command line gives it: links, devices, FIFOs and standard output, names too long for their
// folder; what a run keeps of its outputs when it fails or is interrupted (the one rule,
// outputs_rule in app/options.cpp); and stops that come while the program waits on an output
// nobody reads. The cases that touch devices run in a private /dev (private_dev.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend_fixture.h"
#include "private_dev.h"
#include "program_runner.h"
#include "sanitized.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::string source_dir = VGAINTRO_SOURCE_DIR;

// `text` with every `from` replaced by `to`.
std::string with(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The hidden temporary files of the output files, anywhere under `folder`.
std::vector<std::string> temporaries_under(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".vgaintro-")) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// A program that writes a file: its command for sh, with OUT for the output's path and DIR for
// the test's folder, and where the output lies in the folder.
struct Writer {
  const char* name;
  std::string command;
  std::string output;
};

std::vector<Writer> every_writer() {
  const std::string headless = program_path() + " --headless --key-at 3";
  return {
      {"vgaintro --trace", headless + " --trace OUT", "out.txt"},
      {"vgaintro --wav", headless + " --wav OUT", "out.wav"},
      {"vgaintro --shot", headless + " --shot 1:OUT", "out.png"},
      {"vgaintro --memory-shot", headless + " --memory-shot 1:OUT", "out.png"},
      {"vgaintro --record FILE.wav", program_path() + " --record OUT --key-at 3", "out.wav"},
      {"asset_builder compile",
       VGAINTRO_ASSET_BUILDER " compile logo-panels " + source_dir +
           "/assets/art/logo_panels.txt OUT",
       "out.bin"},
      {"asset_builder blank", VGAINTRO_ASSET_BUILDER " blank wave-art OUT", "out.txt"},
      {"compile_score",
       VGAINTRO_COMPILE_SCORE " " + source_dir + "/assets/music/lantern_road.score OUT", "out.bin"},
      {"make_credits_page",
       VGAINTRO_MAKE_CREDITS_PAGE " " + source_dir + "/assets/credits/credits_page.txt OUT",
       "out.bin"},
      {"embed_font", VGAINTRO_EMBED_FONT " " VGAINTRO_FONT " OUT", "out.cpp"},
      {"write_command_line_docs",
       VGAINTRO_WRITE_DOCS " completion " + source_dir +
           "/app/install/vgaintro.bash-completion.in OUT",
       "out.sh"},
      {"render_track", VGAINTRO_RENDER_TRACK " OUT 10", "out.wav"},
      {"make_icon", VGAINTRO_MAKE_ICON " DIR/icons", "icons/hicolor/16x16/apps/vgaintro.png"},
  };
}

enum class Given { link_to_file, dangling_link, device, full_device, fifo, standard_output };

struct GivenCase {
  const char* name;
  Given given;
  int exit_code;
  const char* said;  // in standard error, or nothing
};

constexpr GivenCase given_cases[] = {
    {"a link to a file", Given::link_to_file, 0, nullptr},
    {"a link to nothing", Given::dangling_link, 1, "which is not there"},
    {"a link to a device", Given::device, 0, nullptr},
    {"a link to a full device", Given::full_device, 1, nullptr},
    {"a FIFO with its reader", Given::fifo, 0, nullptr},
    {"a link to /dev/stdout", Given::standard_output, 0, nullptr},
};

// The shell lines that make what the case gives at OUT, run the writer and, for a FIFO, read it.
std::string case_command(const GivenCase& c, const std::string& writer) {
  const std::string target = "DIR/elsewhere/real";
  switch (c.given) {
    case Given::link_to_file:
      return "printf old > " + target + " && ln -s " + target + " OUT && " + writer;
    case Given::dangling_link:
      return "ln -s DIR/elsewhere/missing OUT && " + writer;
    case Given::device:
      return "ln -s /dev/null OUT && " + writer;
    case Given::full_device:
      return "ln -s /dev/full OUT && " + writer;
    case Given::fifo:
      // The reader gives up when no writer comes (the FIFO replaced by a file).
      return "mkfifo OUT && { timeout 5 cat OUT > DIR/read & } && " + writer +
             "; rc=$?; wait; (exit $rc)";
    case Given::standard_output:
      return "ln -s /dev/stdout OUT && " + writer + " > DIR/captured";
  }
  return "";
}

// Each program, given each of these at its output's path: a link to a file is written through
// (the target made anew, the link kept), a device, a FIFO and standard output are written
// straight into and stay what they were, a link to nothing is refused, a full device is a
// failure; nothing is left behind.
TEST(OutputsOfEveryProgram, LinksDevicesFifosAndStandardOutput) {
  if (const std::string why = private_dev_unavailable(); !why.empty()) GTEST_SKIP() << why;
  for (const Writer& writer : every_writer()) {
    for (const GivenCase& c : given_cases) {
      const fs::path folder = scratch_folder("outputs-of-every-program");
      const fs::path out = folder / writer.output;
      fs::create_directories(out.parent_path());
      fs::create_directories(folder / "elsewhere");
      const std::string err = (folder / "err").string();
      const std::string command =
          with(with(case_command(c, writer.command + " 2> " + err), "OUT", out.string()), "DIR",
               folder.string());
      const std::string what = std::string(writer.name) + ", " + c.name;
      EXPECT_EQ(run_in_private_dev(command, folder / "devices"), c.exit_code)
          << what << ": " << read_text(err);
      EXPECT_EQ(read_text(folder / "devices"), private_dev_as_made) << what;
      if (c.said != nullptr) {
        EXPECT_NE(read_text(err).find(c.said), std::string::npos) << what << ": " << read_text(err);
      }
      const fs::file_status status = fs::symlink_status(out);
      switch (c.given) {
        case Given::link_to_file:
          EXPECT_TRUE(fs::is_symlink(status)) << what;
          EXPECT_NE(read_text(folder / "elsewhere/real"), "old") << what;
          EXPECT_GT(fs::file_size(folder / "elsewhere/real"), 0u) << what;
          break;
        case Given::dangling_link:
          EXPECT_TRUE(fs::is_symlink(status)) << what;
          EXPECT_FALSE(fs::exists(folder / "elsewhere/missing")) << what;
          break;
        case Given::device:
        case Given::full_device:
          EXPECT_TRUE(fs::is_symlink(status)) << what;
          break;
        case Given::fifo:
          EXPECT_TRUE(fs::is_fifo(status)) << what;
          EXPECT_GT(fs::file_size(folder / "read"), 0u) << what;
          break;
        case Given::standard_output:
          EXPECT_TRUE(fs::is_symlink(status)) << what;
          EXPECT_GT(fs::file_size(folder / "captured"), 0u) << what;
          break;
      }
      EXPECT_EQ(temporaries_under(folder), std::vector<std::string>{}) << what;
      fs::remove_all(folder);
    }
  }
}

// The files in `folder` and their contents, hidden ones too.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    found.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The one rule of a run's outputs: all of them, or none (and a file that had one of their names
// left as it was). "small/" is a file system of 20 KB. Each run starts with old.png and old.txt
// there from before, which its --shot and --trace would replace.
TEST(OutputsOfARun, AllOrNone) {
  if (const std::string why = private_dev_unavailable(); !why.empty()) GTEST_SKIP() << why;
  // Passes the program has caught SIGINT: before, a shell's background job ignores it.
  const std::string when_it_catches_sigint =
      " & p=$!; until ! kill -0 $p 2>/dev/null || { c=$(sed -n 's/^SigCgt:\t//p' "
      "/proc/$p/status) && [ $((0x$c & 2)) -ne 0 ]; }; do :; done; kill -INT $p; wait $p";
  struct Run {
    const char* name;
    std::string arguments;  // after the program, with DIR for the folder
    int exit_code;
    std::string said;                // the start of standard error's one line
    std::vector<std::string> files;  // what the folder holds after it, beside the old ones
  };
  const Run runs[] = {
      {"a run that goes well keeps all",
       "--headless --key-at 100 --shot 50:DIR/old.png --memory-shot 60:DIR/m.png --trace "
       "DIR/old.txt --wav DIR/w.wav",
       0,
       "",
       {"m.png", "old.png", "old.txt", "w.wav"}},
      {"a picture of a pass not reached",
       "--headless --key-at 100 --shot 50:DIR/old.png --shot 200:DIR/b.png --trace DIR/old.txt",
       1,
       "vgaintro: --shot 200:DIR/b.png: the show ended in pass 100, before that picture",
       {"old.png", "old.txt"}},
      {"the trace fails, the recording and the sound go too",
       "--record DIR/w2.wav --wav DIR/w.wav --trace DIR/small/t.txt --key-at 2000",
       1,
       "vgaintro: writing the trace failed: DIR/small/t.txt: No space left on device",
       {"old.png", "old.txt"}},
      {"three pictures on a file system of 20 KB",
       "--headless --start-at 5000 --key-at 5003 --shot 5000:DIR/small/a.png --shot "
       "5001:DIR/small/b.png --shot 5002:DIR/small/c.png --shot 5002:DIR/old.png",
       1,
       "vgaintro: DIR/small/",
       {"old.png", "old.txt"}},
      {"SIGINT",
       "--headless --trace DIR/old.txt --wav DIR/w.wav" + when_it_catches_sigint,
       1,
       "vgaintro: interrupted: DIR/old.txt and DIR/w.wav not written\n",
       {"old.png", "old.txt"}},
  };
  for (const Run& run : runs) {
    const fs::path folder = scratch_folder("all-or-none");
    fs::create_directories(folder / "small");
    std::ofstream(folder / "old.png") << "old";
    std::ofstream(folder / "old.txt") << "old";
    const std::string err = (folder / "err").string();
    std::string arguments = with(run.arguments, "DIR", folder.string());
    const size_t background = arguments.find(" & ");
    arguments.insert(background == std::string::npos ? arguments.size() : background,
                     " > /dev/null 2> " + err);
    // What the small file system holds is seen only inside the namespace.
    const int exit_code = run_in_private_dev("mount -t tmpfs -o size=20k small " + folder.string() +
                                                 "/small && " + program_path() + " " + arguments +
                                                 "; rc=$?; ls -A " + folder.string() + "/small > " +
                                                 folder.string() + "/on-small; (exit $rc)",
                                             folder / "devices");
    const std::string said = read_text(err);
    const std::string on_small = read_text(folder / "on-small");
    for (const char* made : {"err", "devices", "on-small"}) fs::remove(folder / made);
    EXPECT_EQ(on_small, "") << run.name;
    EXPECT_EQ(exit_code, run.exit_code) << run.name << ": " << said;
    EXPECT_EQ(said.rfind(with(run.said, "DIR", folder.string()), 0), 0u)
        << run.name << ": " << said;
    EXPECT_EQ(files_in(folder), run.files) << run.name;
    if (run.exit_code != 0) {
      EXPECT_EQ(read_text(folder / "old.png"), "old") << run.name;
      EXPECT_EQ(read_text(folder / "old.txt"), "old") << run.name;
    }
    fs::remove_all(folder);
  }
}

// An export of the asset bank that does not fit its disk leaves nothing, not even the folders it
// made for it.
TEST(OutputsOfARun, AnExportThatFailsLeavesNoFolder) {
  if (const std::string why = private_dev_unavailable(); !why.empty()) GTEST_SKIP() << why;
  const ScratchFolder scratch;
  fs::create_directory(scratch.path() / "small");
  const std::string err = scratch / "err";
  const int exit_code = run_in_private_dev(
      "mount -t tmpfs -o size=20k small " + (scratch / "small") + " && " + program_path() +
          " --export-assets " + (scratch / "small/bank/blocks") + " 2> " + err + "; rc=$?; ls -A " +
          (scratch / "small") + " > " + (scratch / "on-small") + "; (exit $rc)",
      scratch.path() / "devices");
  EXPECT_EQ(exit_code, 1);
  EXPECT_NE(read_text(err).find(": No space left on device\n"), std::string::npos)
      << read_text(err);
  // What the small file system holds, seen inside the namespace.
  EXPECT_EQ(read_text(scratch / "on-small"), "");
}

// A recording of PNG frames that fails when a frame's name is a folder leaves the frames there
// from before as they were, and no frame of its own.
TEST(OutputsOfARun, AFailedRecordingLeavesTheOlderFrames) {
  const ScratchFolder scratch;
  const std::vector<std::string> older = {"f00000.png", "f00001.png", "f00002.png"};
  for (const std::string& name : older) std::ofstream(scratch / name) << "older " << name;
  fs::create_directory(scratch / "f00003.png");
  const ProgramResult run = run_program(
      program_path(), {"--record", scratch / "f%05d.png", "--start-at", "7850"}, scratch);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err, "vgaintro: " + (scratch / "f00003.png") + ": is a folder\n");
  std::vector<std::string> names = scratch.names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"f00000.png", "f00001.png", "f00002.png", "f00003.png"}));
  for (const std::string& name : older) EXPECT_EQ(read_text(scratch / name), "older " + name);
}

// A name longer than its folder takes fails before the show (no farewell), not at the end.
TEST(OutputsOfARun, NamesTooLongForTheirFolderFailBeforeTheShow) {
  const ScratchFolder scratch;
  const auto name = [&](size_t length, const std::string& tail) {
    return scratch / (std::string(length - tail.size(), 'n') + tail);
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"--trace", {"--headless", "--trace", name(256, ".txt")}},
      {"--wav", {"--headless", "--wav", name(256, ".wav")}},
      {"--shot", {"--headless", "--shot", "1:" + name(256, ".png")}},
      {"--record FILE.mp4", {"--record", name(300, ".mp4")}},
      {"--record FILE.wav", {"--record", name(256, ".wav")}},
      // Frame 0's name (254 characters) fits, frame 7862's (257) does not.
      {"--record FILE%d.png", {"--record", name(255, "%d.png")}},
  };
  for (const Case& c : cases) {
    const ProgramResult run = run_program(program_path(), c.arguments, scratch);
    EXPECT_EQ(run.exit_code, 1) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(": File name too long\n"), std::string::npos)
        << c.what << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.what << ": the show ran";
    EXPECT_EQ(scratch.names(), std::vector<std::string>{}) << c.what;
  }
  const ProgramResult tool =
      run_program(VGAINTRO_COMPILE_SCORE,
                  {source_dir + "/assets/music/lantern_road.score", name(256, ".bin")}, scratch);
  EXPECT_EQ(tool.exit_code, 1);
  EXPECT_NE(tool.err.find(": File name too long\n"), std::string::npos) << tool.err;
  EXPECT_EQ(scratch.names(), std::vector<std::string>{});
}

// --- stops while blocked ---

// The program, started with its standard descriptors where the test says.
struct Started {
  pid_t pid = -1;
};
Started start_program(const std::vector<std::string>& arguments, int in, int out, int err,
                      bool own_terminal = false) {
  std::vector<std::string> words = {program_path()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Started started;
  started.pid = fork();
  if (started.pid == 0) {
    if (own_terminal) setsid();
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The terminal it plays on becomes its controlling terminal, as in a shell.
    if (own_terminal) ioctl(STDIN_FILENO, TIOCSCTTY, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return started;
}

// Whether the program has caught SIGINT yet (its first step).
bool catches_signals(pid_t pid) {
  const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("SigCgt:\t");
  return at != std::string::npos && (std::stoull(status.substr(at + 8, 16), nullptr, 16) & 2) != 0;
}

// Waits until `full()` (the output the program writes into takes no more), at most 20 s.
template <typename Full>
bool wait_until(Full full) {
  const auto give_up = steady_clock::now() + std::chrono::seconds(20);
  while (!full()) {
    if (steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// Sends `signal_number` and waits for the end: the exit code (-1 for none) and how long it took.
// A program still there after 10 s is a hang: it is killed.
std::pair<int, milliseconds> stop_and_time(pid_t pid, int signal_number) {
  const auto sent = steady_clock::now();
  kill(pid, signal_number);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (steady_clock::now() - sent > std::chrono::seconds(10)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - sent);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, took};
}

// A stop ends the run within half a second, whatever the program waits on: the writes that
// give way wait 200 ms for an output after a stop, and the rest takes 15 ms (measured: 215 ms
// in all). Under the sanitizers the way out (LeakSanitizer's look at the heap among it) took
// 365 ms on a loaded machine, and a two-core one running the whole suite gives it a quarter of
// a core. A hang takes the 10 s the test waits.
constexpr milliseconds stop_limit{sanitized_build ? 1500 : 500};

// A FIFO nobody opens for reading (the program waits in its open), and one whose reader never
// reads (it waits for room): each stop signal ends the run at once, with its outputs dropped.
TEST(StopsWhileBlocked, OnAFifoNobodyReads) {
  struct Case {
    const char* name;
    bool reader;
    int signal_number;
  };
  const Case cases[] = {
      {"no reader, SIGTERM", false, SIGTERM}, {"no reader, SIGINT", false, SIGINT},
      {"no reader, SIGHUP", false, SIGHUP},   {"no reader, SIGQUIT", false, SIGQUIT},
      {"a reader, SIGTERM", true, SIGTERM},   {"a reader, SIGHUP", true, SIGHUP},
  };
  for (const Case& c : cases) {
    const ScratchFolder scratch;
    const std::string fifo = scratch / "sound.wav";
    const std::string trace = scratch / "t.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = c.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const int null = open((scratch / "nothing").c_str(), O_RDWR | O_CREAT, 0644);
    const int err = open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const Started run =
        start_program({"--headless", "--trace", trace, "--wav", fifo}, null, null, err);
    close(err);
    EXPECT_TRUE(wait_until([&] {
      int pending = 0;
      return catches_signals(run.pid) &&
             (!c.reader || (ioctl(reader, FIONREAD, &pending) == 0 && pending >= 65536));
    })) << c.name;
    if (!c.reader) std::this_thread::sleep_for(milliseconds(100));
    const auto [exit_code, took] = stop_and_time(run.pid, c.signal_number);
    EXPECT_EQ(exit_code, 1) << c.name;
    EXPECT_LT(took, stop_limit) << c.name;
    const std::string said = read_text(scratch / "err");
    std::string expected = "vgaintro: ";
    if (c.reader) {
      expected += "interrupted: " + trace + " not written, ";
      expected += fifo + " cut short\n";
    } else {
      expected += fifo + ": interrupted while waiting for a reader\n";
    }
    EXPECT_EQ(said, expected) << c.name;
    if (reader >= 0) close(reader);
    close(null);
    fs::remove(scratch / "err");
    fs::remove(scratch / "nothing");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"sound.wav"}) << c.name;
  }
}

// The terminal player on a terminal that nobody reads: each stop ends it at once, with the
// terminal's modes put back.
TEST(StopsWhileBlocked, OnATerminalNobodyReads) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    const ScratchFolder scratch;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int player_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(player_side, 0);
    const int err = open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    setenv("COLORTERM", "truecolor", 1);
    // The fx scene changes every frame: the terminal's buffer fills within a second.
    const Started run = start_program({"--terminal", "--mute", "--start-at", "2000"}, player_side,
                                      player_side, err, true);
    unsetenv("COLORTERM");
    close(err);
    // Blocked: the program has written nothing for half a second (it draws every frame).
    std::string written;
    int still = 0;
    EXPECT_TRUE(wait_until([&] {
      const std::string io = read_text("/proc/" + std::to_string(run.pid) + "/io");
      const std::string now = io.substr(0, io.find('\n', io.find("wchar")));
      still = now == written ? still + 1 : 0;
      written = now;
      return still >= 25;
    })) << signal_number;
    const auto [exit_code, took] = stop_and_time(run.pid, signal_number);
    // The farewell had nowhere to go, and so the run failed.
    EXPECT_EQ(exit_code, 1) << signal_number;
    EXPECT_EQ(read_text(scratch / "err"),
              "vgaintro: standard output: nobody took the program's text before the end\n");
    EXPECT_LT(took, stop_limit) << signal_number;
    termios modes{};
    ASSERT_EQ(tcgetattr(player_side, &modes), 0);
    EXPECT_NE(modes.c_lflag & ECHO, 0u) << signal_number;
    EXPECT_NE(modes.c_lflag & ICANON, 0u) << signal_number;
    close(player_side);
    close(terminal);
  }
}

}  // namespace
