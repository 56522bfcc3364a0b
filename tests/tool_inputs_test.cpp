// The build tools given what a person editing the sources may give them by mistake, or someone
// hostile: a folder, a file far too large, a path that cannot be written, millions of bad lines.
// Each says why in few lines and exits 1, leaving nothing behind; none crashes, reads without
// end or takes gigabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// Sources of 4 MiB made to hurt (millions of bad lines; a gzip that inflates to 200 MB): each
// tool refuses them in bounded memory and prints the first 40 faults and how many more there
// are, not millions of lines.
TEST(ToolInputs, HostileSourcesTakeLittleMemoryAndFewLines) {
  if (!have_tool("/usr/bin/time")) GTEST_SKIP() << "needs GNU time";
  const std::filesystem::path folder = scratch_folder("hostile-sources");
  const auto made = [&](const char* name, const std::string& command) {
    std::string path = (folder / name).string();
    EXPECT_EQ(shell(command + " > " + path), 0) << command;
    return path;
  };
  const std::string bars = made("bars.txt", "yes '|' | head -c 4194000");
  // A pattern of 2097000 rows that are no rows: one fault each, and the missing order list.
  const std::string rows = made("rows.score", "{ echo 'pattern p'; yes x | head -n 2097000; }");
  const std::string bomb = made("bomb.psf.gz", "yes '' | head -c 200000000 | gzip -1");
  struct Case {
    const char* name;
    std::string command;
    std::string last_line;  // how the error output ends
  };
  const Case cases[] = {
      {"asset_builder, rows without an end",
       std::string(VGAINTRO_ASSET_BUILDER) + " check logo-panels " + bars,
       " more errors not shown"},
      {"compile_score, lines that are no rows",
       std::string(VGAINTRO_COMPILE_SCORE) + " " + rows + " " + (folder / "out").string(),
       rows + ": note: 2096961 more errors not shown"},
      {"embed_font, a gzip bomb",
       std::string(VGAINTRO_EMBED_FONT) + " " + bomb + " " + (folder / "out").string(),
       bomb + ": error: the font inflates to more than 4194304 bytes; a font is at most that"},
  };
  for (const Case& c : cases) {
    const std::string err = (folder / "err").string();
    const std::string rss = (folder / "rss").string();
    // Under AddressSanitizer, freed memory is held back (256 MB of it): not the tool's.
    EXPECT_EQ(shell("ASAN_OPTIONS=${ASAN_OPTIONS:-}:quarantine_size_mb=1 /usr/bin/time -f %M -o " +
                    shell_word(rss) + " " + c.command + " 2> " + shell_word(err)),
              1)
        << c.name;
    const std::string said = read_text(err);
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 41) << c.name;
    EXPECT_NE(said.find(c.last_line + "\n"), std::string::npos)
        << c.name << ": " << said.substr(0, 400);
    // GNU time's last line: the largest resident size in KiB. The tools took 0.5 to 2 GB.
    std::string used = read_text(rss);
    used = used.substr(used.find_last_of('\n', used.size() - 2) + 1);
    EXPECT_LT(std::strtol(used.c_str(), nullptr, 10), 200 * 1024) << c.name << ": " << used;
    EXPECT_FALSE(std::filesystem::exists(folder / "out")) << c.name;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
