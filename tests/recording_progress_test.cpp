// The recorder's progress: on a terminal one line on standard error, updated in place, and one
// naming what was written; nothing when standard error is not a terminal; never on standard
// output, where the farewell goes alone.
#include "host/recording_progress.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend_fixture.h"

namespace {

TEST(RecordingProgress, LineAndSizeAsPeopleReadThem) {
  struct Case {
    uint64_t frames, expected;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {0, 7863, 0, "recording v.mp4: frame 0 of 7863 (0 %)"},
      // 701 frames are 10 s of the show: in 2 s, five times real time, 7162 more in 20.4 s.
      {701, 7863, 2.0, "recording v.mp4: frame 701 of 7863 (8 %), 5.0x real time, 0:20 left"},
      {7863, 7863, 30.0, "recording v.mp4: frame 7863 of 7863 (100 %), 3.7x real time, 0:00 left"},
      // One frame more than the passes foretold is still all of them.
      {7864, 7863, 30.0, "recording v.mp4: frame 7863 of 7863 (100 %), 3.7x real time, 0:00 left"},
      {10, 7863, 200.0, "recording v.mp4: frame 10 of 7863 (0 %), 0.0x real time, 43:37:40 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordingProgress::line("v.mp4", c.frames, c.expected, c.seconds), c.line);
  }
  const std::pair<uint64_t, const char*> sizes[] = {
      {0, "0 bytes"},      {999, "999 bytes"},     {1000, "1.0 KB"},       {86483368, "86 MB"},
      {5400000, "5.4 MB"}, {2000000000, "2.0 GB"}, {12345678901, "12 GB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(RecordingProgress::size_text(bytes), text);
}

constexpr const char* farewell =
    "\nThank you for watching the dance.\nWe'll deduct $25 from your account "
    "automatically.\nPlease come again!\n";

TEST(RecordingProgress, OnATerminalOnlyAndNeverOnStandardOutput) {
  if (!have_tool("script")) GTEST_SKIP() << "needs script (util-linux)";
  const std::filesystem::path folder = scratch_folder("progress");
  const std::string out = (folder / "out.txt").string();
  const std::string err = (folder / "err.txt").string();
  const std::string terminal = (folder / "terminal.txt").string();
  struct Case {
    std::string record;
    std::string written;  // what the last line names
  };
  const Case cases[] = {
      {(folder / "show.wav").string(), (folder / "show.wav").string()},
      {(folder / "f%03d.png").string(),
       "163 frames, " + (folder / "f000.png").string() + " to " + (folder / "f162.png").string()},
  };
  for (const Case& c : cases) {
    const std::string command = program_path() + " --record '" + c.record + "' --start-at 7700";
    // Standard error a terminal (script's), standard output a file.
    ASSERT_EQ(shell("script -qfec \"" + command + " > " + shell_word(out) + "\" /dev/null > " +
                    shell_word(terminal)),
              0);
    EXPECT_EQ(read_text(out), farewell);
    const std::string shown = read_text(terminal);
    // The line drawn anew in place, from frame 0 to the end, then blanked for the farewell...
    EXPECT_EQ(shown.find("\rrecording "), 0u) << shown;
    EXPECT_NE(shown.find(": frame 0 of 163 (0 %)"), std::string::npos) << shown;
    // ...and at the end one line naming what was written, with its size.
    const std::string wrote = "vgaintro: wrote " + c.written + ", ";
    const size_t last = shown.rfind(wrote);
    ASSERT_NE(last, std::string::npos) << shown;
    const std::string size = shown.substr(last + wrote.size());
    EXPECT_TRUE(size.ends_with(" KB\r\n") || size.ends_with(" MB\r\n")) << size;
    EXPECT_NE(size.find_first_of("0123456789"), std::string::npos) << size;
    EXPECT_EQ(size.find('\n'), size.size() - 1) << "the last line: " << size;

    // Neither a terminal: nothing on standard error, the farewell alone on standard output.
    ASSERT_EQ(shell(command + " > " + shell_word(out) + " 2> " + shell_word(err)), 0);
    EXPECT_EQ(read_text(err), "");
    EXPECT_EQ(read_text(out), farewell);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
