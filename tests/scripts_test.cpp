// The two commands of the README: what scripts/play.sh shows and builds, and which packages
// scripts/install-deps.sh installs for each. The tools they call are stand-ins on PATH that
// note their arguments, so nothing is installed or built.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "frontend_fixture.h"

namespace {

// A folder of stand-in commands: each notes its arguments in `calls` and does `body`.
struct StandIns {
  std::filesystem::path folder;
  explicit StandIns(const std::string& name) : folder(scratch_folder(name)) {}
  ~StandIns() { std::filesystem::remove_all(folder); }
  void add(const std::string& command, const std::string& body) const {
    const std::filesystem::path path = folder / command;
    std::ofstream(path) << "#!/bin/sh\necho \"" << command << " $*\" >> '"
                        << (folder / "calls").string() << "'\n"
                        << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::string calls() const { return read_text(folder / "calls"); }
  // Runs a command with the stand-ins first on PATH; its standard output and error.
  std::string run(const std::string& command, int& exit_code) const {
    const std::string output = (folder / "output").string();
    exit_code = shell("PATH='" + folder.string() + "':\"$PATH\" " + command + " > '" + output +
                      "' 2>&1 < /dev/null");
    return read_text(output);
  }
};

const std::string source_dir = VGAINTRO_SOURCE_DIR;

TEST(PlayScript, ShowsEachStepAndTheBuildsErrorsAndBuildsOnlyTheProgram) {
  StandIns fake("play-script");
  // The packages are there; the build fails as ninja does, its error on standard output.
  fake.add("dpkg-query", "echo 'install ok installed'");
  fake.add("cmake",
           "case \"$1\" in --build) echo 'FAILED: app/main.cpp.o'; "
           "echo 'main.cpp:1:1: error: expected unqualified-id'; exit 1;; esac");
  int exit_code = 0;
  const std::string output = fake.run(source_dir + "/scripts/play.sh --headless", exit_code);
  EXPECT_NE(exit_code, 0);
  for (const char* shown : {"play.sh: checking the Debian packages", "play.sh: building vgaintro",
                            "error: expected unqualified-id", "play.sh: failed"}) {
    EXPECT_NE(output.find(shown), std::string::npos) << shown << " not in:\n" << output;
  }
  // The program and what `cmake --install build/play` puts beside it.
  EXPECT_NE(
      fake.calls().find("cmake --build --preset play --target vgaintro vgaintro_install_files"),
      std::string::npos)
      << fake.calls();
}

// The packages apt-get was asked for, with every package missing.
std::multiset<std::string> packages_installed(const std::string& arguments, int& exit_code) {
  StandIns fake("install-deps");
  fake.add("dpkg-query", "exit 1");
  fake.add("apt-get", "exit 0");
  fake.add("sudo", "\"$@\"");
  fake.run(source_dir + "/scripts/install-deps.sh " + arguments, exit_code);
  std::multiset<std::string> packages;
  std::stringstream calls(fake.calls());
  for (std::string line; std::getline(calls, line);) {
    if (line.rfind("apt-get install", 0) != 0) continue;
    std::stringstream words(line);
    for (std::string word; words >> word;) {
      if (word != "apt-get" && word != "install" && word[0] != '-') packages.insert(word);
    }
  }
  return packages;
}

TEST(InstallDepsScript, TheDosAndTestsPackagesOnlyWhenAskedForAndEachPackageOnce) {
  const std::set<std::string> dos_only = {"clang", "lld", "g++-multilib", "dosbox"};
  const std::set<std::string> test_only = {"xvfb", "xdotool", "tmux", "sox", "emscripten"};
  struct Case {
    const char* arguments;
    bool with_dos, with_tests;
  };
  for (const Case c :
       {Case{"", false, false}, Case{"--dos", true, false}, Case{"--tests", true, true}}) {
    int exit_code = -1;
    const std::multiset<std::string> packages = packages_installed(c.arguments, exit_code);
    EXPECT_EQ(exit_code, 0) << c.arguments;
    for (const char* needed : {"cmake", "g++", "libsdl2-dev", "console-data", "ffmpeg"}) {
      EXPECT_EQ(packages.count(needed), 1u) << needed << " with '" << c.arguments << "'";
    }
    for (const std::string& p : dos_only) {
      EXPECT_EQ(packages.count(p), c.with_dos ? 1u : 0u) << p << " with '" << c.arguments << "'";
    }
    for (const std::string& p : test_only) {
      EXPECT_EQ(packages.count(p), c.with_tests ? 1u : 0u) << p << " with '" << c.arguments << "'";
    }
    for (const std::string& p : packages) EXPECT_EQ(packages.count(p), 1u) << p << " twice";
  }
}

}  // namespace
