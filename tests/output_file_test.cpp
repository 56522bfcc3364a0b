// The output files: their temporary names, links written through, what is written straight
// into, outputs put in place together, and the temporary files a fatal signal removes. The
// devices are the programs' tests' (outputs_test.cpp), in a private /dev.
#include "files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend_fixture.h"

namespace {

size_t entries(const std::filesystem::path& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

bool write_and_commit(AtomicFile& file, const std::string& text, std::string& error) {
  if (std::fputs(text.c_str(), file.stream()) < 0) return false;
  return file.commit(error);
}

TEST(AtomicFile, LegalNamesOfAnyLengthAndWritersSideBySide) {
  const std::filesystem::path folder = scratch_folder("atomic");
  for (const size_t length : {1u, 200u, 245u, 255u}) {
    const std::filesystem::path path = folder / (std::string(length - 1, 'a') + "b");
    std::string error;
    std::optional<AtomicFile> file = AtomicFile::create(path.string(), error);
    ASSERT_TRUE(file) << length << ": " << error;
    ASSERT_TRUE(write_and_commit(*file, "x", error)) << length << ": " << error;
    EXPECT_EQ(read_text(path), "x") << length;
    std::filesystem::remove(path);
  }
  // Two writers of one path at once: each its own temporary file; the last commit wins.
  const std::string path = (folder / "out.txt").string();
  std::string error;
  std::optional<AtomicFile> first = AtomicFile::create(path, error);
  std::optional<AtomicFile> second = AtomicFile::create(path, error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_NE(first->temporary_path(), second->temporary_path());
  EXPECT_EQ(std::filesystem::path(first->temporary_path()).parent_path(), folder);
  ASSERT_TRUE(write_and_commit(*first, "first", error)) << error;
  ASSERT_TRUE(write_and_commit(*second, "second", error)) << error;
  EXPECT_EQ(read_text(path), "second");
  EXPECT_EQ(entries(folder), 1u) << "a temporary file was left";
  std::filesystem::remove_all(folder);
}

// A link to a file is written through (its target made anew in the target's folder, the link
// kept); a link to nothing is refused at once; a FIFO is written into and stays a FIFO.
TEST(AtomicFile, LinksAndFifos) {
  const std::filesystem::path folder = scratch_folder("links");
  std::filesystem::create_directories(folder / "elsewhere");
  std::ofstream(folder / "elsewhere" / "real.txt") << "older";
  std::filesystem::permissions(
      folder / "elsewhere" / "real.txt",
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(folder / "elsewhere" / "real.txt", folder / "link.txt");
  std::filesystem::create_symlink(folder / "elsewhere" / "none.txt", folder / "dangling.txt");
  const std::filesystem::path fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

  std::string error;
  std::optional<AtomicFile> through = AtomicFile::create((folder / "link.txt").string(), error);
  ASSERT_TRUE(through) << error;
  EXPECT_EQ(std::filesystem::path(through->temporary_path()).parent_path(), folder / "elsewhere");
  ASSERT_TRUE(write_and_commit(*through, "newer", error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder / "link.txt")));
  EXPECT_EQ(read_text(folder / "elsewhere" / "real.txt"), "newer");
  // The file it replaced kept its mode.
  EXPECT_EQ(std::filesystem::status(folder / "elsewhere" / "real.txt").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  EXPECT_FALSE(AtomicFile::create((folder / "dangling.txt").string(), error));
  EXPECT_EQ(error, (folder / "dangling.txt").string() + ": a link to " +
                       (folder / "elsewhere" / "none.txt").string() + ", which is not there");
  EXPECT_FALSE(can_write((folder / "dangling.txt").string(), error));

  // No reader yet: the check must not open the FIFO, which would wait for one.
  EXPECT_TRUE(can_write(fifo.string(), error)) << error;
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::optional<AtomicFile> file = AtomicFile::create(fifo.string(), error);
  ASSERT_TRUE(file) << error;
  EXPECT_TRUE(file->written_straight_into());
  ASSERT_TRUE(write_and_commit(*file, "sound", error)) << error;
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_STREQ(got, "sound");
  ::close(reader);
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
  EXPECT_EQ(entries(folder), 4u) << "a temporary file was left";
  EXPECT_EQ(entries(folder / "elsewhere"), 1u) << "a temporary file was left";
  std::filesystem::remove_all(folder);
}

// Outputs put in place together: when one cannot take its name, none does, and the files they
// would have replaced stay as they were: nothing moves while a name is a folder, and outputs
// already placed when a later one fails are taken back.
TEST(OutputSet, AllOrNoneAndTheOlderFilesKept) {
  const std::filesystem::path folder = scratch_folder("output-set");
  const auto set_of = [&](OutputSet& outputs, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      std::string error;
      std::optional<AtomicFile> file = AtomicFile::create((folder / name).string(), error);
      ASSERT_TRUE(file) << error;
      std::fputs(name.c_str(), file->stream());
      ASSERT_TRUE(outputs.add(std::move(*file), error)) << error;
    }
  };
  std::ofstream(folder / "a.txt") << "older a";
  std::filesystem::create_directory(folder / "sub");
  std::string error;
  {
    OutputSet outputs;
    set_of(outputs, {"a.txt", "b.txt", "sub/c.txt"});
    std::filesystem::create_directory(folder / "sub" / "c.txt");
    EXPECT_FALSE(outputs.commit(error));
    EXPECT_EQ(error, (folder / "sub/c.txt").string() + ": is a folder");
    std::filesystem::remove(folder / "sub" / "c.txt");
  }
  {
    // The last one's folder goes: a.txt and b.txt are in place when its rename fails.
    OutputSet outputs;
    set_of(outputs, {"a.txt", "b.txt", "sub/c.txt"});
    std::filesystem::remove_all(folder / "sub");
    EXPECT_FALSE(outputs.commit(error));
    EXPECT_EQ(error, (folder / "sub/c.txt").string() + ": No such file or directory");
  }
  EXPECT_EQ(read_text(folder / "a.txt"), "older a");
  EXPECT_FALSE(std::filesystem::exists(folder / "b.txt"));
  EXPECT_EQ(entries(folder), 1u) << "a temporary file was left";

  // And when nothing is in the way, all of them.
  std::filesystem::create_directory(folder / "sub");
  OutputSet outputs;
  set_of(outputs, {"a.txt", "b.txt", "sub/c.txt"});
  ASSERT_TRUE(outputs.commit(error)) << error;
  for (const char* name : {"a.txt", "b.txt", "sub/c.txt"})
    EXPECT_EQ(read_text(folder / name), name);
  EXPECT_EQ(entries(folder), 3u) << "a temporary file was left";
  std::filesystem::remove_all(folder);
}

// A signal that ends the process (one the program does not handle itself) removes the
// temporary files first.
TEST(Leftovers, AFatalSignalRemovesTheTemporaryFiles) {
  const std::filesystem::path folder = scratch_folder("leftovers");
  for (const int signal_number : {SIGUSR1, SIGALRM, SIGABRT}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      std::optional<AtomicFile> file = AtomicFile::create((folder / "out.txt").string(), error);
      if (!file) _exit(2);
      raise(signal_number);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
    EXPECT_EQ(entries(folder), 0u) << signal_number << ": a temporary file was left";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
