// The layers stay apart: the intro includes only its own headers, the asset bank and the
// platform's two headers meant for programs; the platform nothing above it; the output files
// (files/) nothing but their own; the live show only the platform; the hosts no intro; the DOS
// program's platform layer only the program's API and its entry; and only the hosts use SDL,
// libpng and libsndfile. The build enforces the include roots too (each layer compiles against a
// root of its own); this scan names the line that climbs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Layer {
  std::vector<std::string> folders;      // where the layer's files are
  std::vector<std::string> may_include;  // quoted includes it may use: folders ("x/") or files
  bool may_use_host_libraries;
};

const std::vector<std::string> intro_folders = {"driver/", "display/", "scenes/", "music/"};

const Layer layers[] = {
    {intro_folders,
     {"driver/", "display/", "scenes/", "music/", "assets/bank.h", "platform/program_api.h",
      "platform/registers.h"},
     false},
    {{"assets/"}, {"assets/"}, false},
    {{"platform/"}, {"platform/"}, false},
    {{"files/"}, {"files/"}, false},
    {{"live/"}, {"live/", "platform/"}, false},
    {{"host/"}, {"host/", "live/", "platform/", "files/"}, true},
    // The DOS program's platform layer: the program's API and its entry, nothing of the
    // emulated PC's.
    {{"dos/"}, {"platform/program_api.h", "driver/demo.h"}, false},
};

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

const Layer* layer_of(const std::string& path) {
  for (const Layer& layer : layers) {
    for (const std::string& folder : layer.folders) {
      if (starts_with(path, folder)) return &layer;
    }
  }
  return nullptr;  // the program, the tools, the tests: they may see everything
}

// What a line of `path` includes that its layer may not; empty when the line is fine.
std::string climb_in(const std::string& path, const std::string& line) {
  const Layer* layer = layer_of(path);
  if (layer == nullptr) return {};
  const size_t hash = line.find_first_not_of(" \t");
  if (hash == std::string::npos || line[hash] != '#' ||
      line.find("include", hash) == std::string::npos) {
    return {};
  }
  const size_t quote = line.find('"');
  if (quote != std::string::npos) {
    std::string included = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    for (const std::string& allowed : layer->may_include) {
      if (allowed.back() == '/' ? starts_with(included, allowed) : included == allowed) return {};
    }
    return included;
  }
  const size_t angle = line.find('<');
  if (angle == std::string::npos || layer->may_use_host_libraries) return {};
  std::string included = line.substr(angle + 1, line.find('>', angle) - angle - 1);
  for (const char* library : {"SDL", "png.h", "sndfile.h", "zlib.h"}) {
    if (starts_with(included, library)) return included;
  }
  return {};
}

TEST(Layering, ScanFindsWhatItLooksFor) {
  struct Case {
    const char* path;
    const char* line;
    bool climbs;
  };
  const Case cases[] = {
      {"scenes/logo.cpp", "#include \"platform/machine.h\"", true},
      {"music/music.cpp", "#include \"host/audio_out.h\"", true},
      {"display/vga.cpp", "#include \"../platform/vga.h\"", true},
      {"driver/demo.cpp", "#include <SDL.h>", true},
      {"platform/machine.cpp", "#include \"host/window.h\"", true},
      {"platform/vga.cpp", "#  include \"app/options.h\"", true},
      {"host/window.cpp", "#include \"driver/demo.h\"", true},
      {"assets/tables.cpp", "#include \"platform/frame.h\"", true},
      {"dos/program_api.cpp", "#include \"platform/machine.h\"", true},
      {"scenes/logo.cpp", "#include \"platform/program_api.h\"", false},
      {"scenes/logo.cpp", "#include \"assets/bank.h\"", false},
      {"display/vga.cpp", "#include \"platform/registers.h\"", false},
      {"platform/machine.cpp", "#include <vector>", false},
      {"host/window.cpp", "#include <SDL.h>", false},
      {"host/window.cpp", "#include \"platform/machine.h\"", false},
      {"app/main.cpp", "#include \"driver/demo.h\"", false},
      {"dos/program_api.cpp", "#include \"platform/program_api.h\"", false},
      {"scenes/logo.cpp", "// see platform/machine.h", false},
      {"files/output_file.cpp", "#include \"host/stop_signals.h\"", true},
      {"files/output_file.cpp", "#include <png.h>", true},
      {"host/recorder.h", "#include \"files/output_file.h\"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!climb_in(c.path, c.line).empty(), c.climbs) << c.path << ": " << c.line;
  }
}

TEST(Layering, NoLayerIncludesWhatLiesAboveIt) {
  const std::filesystem::path root = VGAINTRO_SOURCE_DIR;
  size_t files = 0;
  for (const Layer& layer : layers) {
    for (const std::string& folder : layer.folders) {
      ASSERT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        ++files;
        const std::string path = std::filesystem::relative(entry.path(), root).string();
        std::ifstream in(entry.path());
        int number = 0;
        for (std::string line; std::getline(in, line);) {
          ++number;
          const std::string climb = climb_in(path, line);
          EXPECT_EQ(climb, "") << path << ":" << number << ": " << line;
        }
      }
    }
  }
  EXPECT_GT(files, 30u);
}

// Only the hosts link the libraries of the real computer's screen, sound and files.
TEST(Layering, OnlyTheHostsLinkSdlPngAndSndfile) {
  const std::filesystem::path root = VGAINTRO_SOURCE_DIR;
  for (const std::string folder :
       {"driver", "display", "scenes", "music", "assets", "platform", "files"}) {
    const std::filesystem::path cmake = root / folder / "CMakeLists.txt";
    if (!std::filesystem::exists(cmake)) continue;
    std::ifstream in(cmake);
    for (std::string line; std::getline(in, line);) {
      for (const char* library : {"PkgConfig::SDL2", "PkgConfig::PNG", "PkgConfig::SNDFILE"}) {
        EXPECT_EQ(line.find(library), std::string::npos) << cmake.string() << ": " << line;
      }
    }
  }
}

}  // namespace
