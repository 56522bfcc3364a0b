// The headless program: a signal ends the show through the intro's own shut-down.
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

TEST(Headless, SignalsEndTheShowLikeAKey) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vgaintro-headless-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string out = (folder / "out.txt").string();
    const std::string last_shot = (folder / "last.png").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (freopen(out.c_str(), "w", stdout) == nullptr) _exit(99);
      const std::string shot = "7862:" + last_shot;
      // The trace makes the machine tell every read of the retrace polls, so that the whole
      // show takes a second or two and the signal comes while it runs.
      const std::string trace = (folder / "show.trace").string();
      execl(VGAINTRO_PROGRAM, VGAINTRO_PROGRAM, "--headless", "--shot", shot.c_str(), "--trace",
            trace.c_str(), nullptr);
      _exit(98);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal_number;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    EXPECT_EQ(text.str(), farewell_message);
    EXPECT_FALSE(std::filesystem::exists(last_shot)) << "the show ended before its last pass";
    std::filesystem::remove_all(folder);
  }
}
