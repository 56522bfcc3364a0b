// The headless program: a signal ends the show through the intro's own shut-down; what it
// writes when its standard descriptors are closed or full, or a picture is asked for too late.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "driver/demo.h"
#include "frontend_fixture.h"

TEST(Headless, SignalsEndTheShowLikeAKey) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vgaintro-headless-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string out = (folder / "out.txt").string();
    const std::string err = (folder / "err.txt").string();
    const std::string last_shot = (folder / "last.png").string();
    const std::string trace = (folder / "trace.txt").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (freopen(out.c_str(), "w", stdout) == nullptr) _exit(99);
      if (freopen(err.c_str(), "w", stderr) == nullptr) _exit(99);
      const std::string shot = "7862:" + last_shot;
      execl(VGAINTRO_PROGRAM, VGAINTRO_PROGRAM, "--headless", "--shot", shot.c_str(), "--trace",
            trace.c_str(), nullptr);
      _exit(98);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal_number;
    EXPECT_EQ(read_text(out), farewell_message);
    // A run with outputs that a signal interrupted keeps none of them, and fails.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string interrupted = "vgaintro: interrupted: " + last_shot;
    interrupted += " and " + trace + " not written\n";
    EXPECT_EQ(read_text(err), interrupted);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "signal " << signal_number;
    std::filesystem::remove_all(folder);
  }
}

// Closed descriptors, a full standard output, a picture of a pass the show never reached.
TEST(HeadlessProgram, OutputsGoWhereTheyBelong) {
  const std::filesystem::path folder = scratch_folder("outputs");
  const std::string trace = (folder / "trace.txt").string();
  const std::string wav = (folder / "sound.wav").string();
  const std::string shot = (folder / "late.png").string();
  const std::string err = (folder / "err").string();
  struct Case {
    const char* name;
    std::string arguments;  // after the program and its outputs
    std::string redirection;
    int exit_code;
    std::string message;  // the start of standard error's one line, or nothing
  };
  const Case cases[] = {
      {"standard output closed", "--key-at 20", ">&-", 0, ""},
      {"all three closed", "--key-at 20", "<&- >&- 2>&-", 0, ""},
      {"standard output full", "--key-at 20", "> /dev/full", 1,
       "vgaintro: standard output: No space left on device"},
      {"a picture after the end", "--key-at 20 --shot 21:" + shot, "", 1,
       "vgaintro: --shot 21:" + shot + ": the show ended in pass 20, before that picture"},
  };
  const std::string outputs = " --headless --trace " + trace + " --wav " + wav;
  for (const Case& c : cases) {
    std::string command = program_path() + outputs + " " + c.arguments + " " + c.redirection;
    // Standard error goes to a file unless the case closes it.
    if (c.redirection.find("2>&-") == std::string::npos) command += " 2> " + err;
    const int exit_code = shell(command);
    EXPECT_EQ(exit_code, c.exit_code) << c.name;
    const std::string said = read_text(err);
    std::filesystem::remove(err);
    if (c.message.empty()) {
      EXPECT_EQ(said, "") << c.name;
    } else {
      EXPECT_EQ(said.rfind(c.message, 0), 0u) << c.name << ": " << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.name << ": " << said;
    }
    EXPECT_FALSE(std::filesystem::exists(shot)) << c.name;
    if (c.exit_code != 0) {
      EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.name << ": a file was left";
      continue;
    }
    // The farewell went nowhere near the files: the trace is only port accesses, the WAV only
    // its header and samples.
    const std::string trace_text = read_text(trace);
    EXPECT_EQ(trace_text.find("Please"), std::string::npos) << c.name;
    EXPECT_EQ(trace_text.rfind("-1 ", 0), 0u) << c.name;
    const std::string sound = read_text(wav);
    EXPECT_EQ(sound.find("Please"), std::string::npos) << c.name;
    EXPECT_EQ(sound.rfind("RIFF", 0), 0u) << c.name;
    std::filesystem::remove(trace);
    std::filesystem::remove(wav);
  }
  std::filesystem::remove_all(folder);
}
