// The atomic output file: its temporary names, and the paths it must write straight into.
#include "files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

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

// A FIFO and a link to a device are written into, and stay what they are.
TEST(AtomicFile, WhatIsNoRegularFileIsWrittenStraightInto) {
  const std::filesystem::path folder = scratch_folder("special");
  const std::filesystem::path fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::filesystem::path device = folder / "null";
  std::filesystem::create_symlink("/dev/null", device);

  std::string error;
  // No reader yet: the check must not open the FIFO, which would wait for one.
  EXPECT_TRUE(can_write(fifo.string(), error)) << error;
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::filesystem::path& path : {fifo, device}) {
    std::optional<AtomicFile> file = AtomicFile::create(path.string(), error);
    ASSERT_TRUE(file) << path << ": " << error;
    ASSERT_TRUE(write_and_commit(*file, "sound", error)) << path << ": " << error;
  }
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_STREQ(got, "sound");
  ::close(reader);
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(device)));
  EXPECT_EQ(entries(folder), 2u) << "a temporary file was left";

  // Dropped without a commit: the device is left alone too.
  std::optional<AtomicFile> dropped = AtomicFile::create(device.string(), error);
  ASSERT_TRUE(dropped) << error;
  dropped.reset();
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(device)));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  std::filesystem::remove_all(folder);
}

}  // namespace
