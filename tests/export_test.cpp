// --export-assets writes every block of the bank byte for byte as embedded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/export_assets.h"
#include "assets/bank.h"

TEST(ExportAssets, EveryBlockByteForByte) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vgaintro-export-" + std::to_string(getpid()));
  std::string error;
  ASSERT_TRUE(export_assets((folder / "bank").string(), error)) << error;
  for (const AssetBlock& block : asset_blocks) {
    std::ifstream in(folder / "bank" / block.file_name, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, std::vector<uint8_t>(block.data, block.data + block.size)) << block.file_name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "bank"), {}), 7);
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(export_assets("/proc/no-such-place", error));
  EXPECT_FALSE(error.empty());
}

// A block that cannot be written: none of the others is left either.
TEST(ExportAssets, AFailureLeavesNoBlock) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vgaintro-export-fail-" + std::to_string(getpid()));
  const AssetBlock& last = asset_blocks[std::size(asset_blocks) - 1];
  std::filesystem::create_directories(folder / last.file_name);
  std::string error;
  EXPECT_FALSE(export_assets(folder.string(), error));
  EXPECT_EQ(error, (folder / last.file_name).string() + ": is a folder");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  std::filesystem::remove_all(folder);
}
