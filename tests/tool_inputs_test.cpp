// The build tools given what a person editing the sources may give them by mistake: a folder, a
// file far too large, a path that cannot be written. Each says why in one line and exits 1,
// leaving nothing behind; none crashes or reads without end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend_fixture.h"

namespace {

const std::string source_dir = VGAINTRO_SOURCE_DIR;

TEST(ToolInputs, UnreadableSourcesAndUnwritableOutputsAreOneLineAndExit1) {
  const std::filesystem::path folder = scratch_folder("tool-inputs");
  const std::string big = (folder / "big.txt").string();
  std::ofstream{big}.close();
  std::filesystem::resize_file(big, 5 << 20);  // sparse: takes no room
  const std::string out = (folder / "out").string();
  const std::string score = std::string(VGAINTRO_COMPILE_SCORE);
  const std::string page = std::string(VGAINTRO_MAKE_CREDITS_PAGE);
  const std::string builder = std::string(VGAINTRO_ASSET_BUILDER);
  const std::string logo = source_dir + "/assets/art/logo_panels.txt";
  std::filesystem::create_directories(folder / "taken");
  struct Case {
    std::string command;
    std::string said;
  };
  const Case cases[] = {
      {score + " " + folder.string() + " " + out, "the score is a folder, not a file"},
      {score + " " + big + " " + out, "the score is 5242880 bytes; a source is at most"},
      {page + " " + folder.string() + " " + out, "the markup is a folder, not a file"},
      {page + " " + big + " " + out, "the markup is 5242880 bytes"},
      {builder + " check music-track " + folder.string(),
       "the music-track source is a folder, not a file"},
      {builder + " check logo-panels " + big, "the logo-panels source is 5242880 bytes"},
      // The block is built, but its name is a folder: the temporary file goes too.
      {builder + " compile logo-panels " + logo + " " + (folder / "taken").string(),
       "cannot write the block: "},
      {builder + " blank logo-panels " + (folder / "none" / "x").string(),
       "cannot write the blank source: No such file or directory"},
  };
  for (const Case& c : cases) {
    const std::string err = (folder / "err").string();
    const int exit_code = shell(c.command + " > /dev/null 2> " + err);
    const std::string message = read_text(err);
    EXPECT_EQ(exit_code, 1) << c.command << "\n" << message;
    EXPECT_NE(message.find(c.said), std::string::npos) << c.command << "\n" << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
