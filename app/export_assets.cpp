#include "app/export_assets.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "assets/bank.h"
#include "host/output_file.h"

bool export_assets(const std::string& folder, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = folder + ": " + ec.message();
    return false;
  }
  for (const AssetBlock& block : asset_blocks) {
    const std::string path = (std::filesystem::path(folder) / block.file_name).string();
    std::optional<AtomicFile> file = AtomicFile::create(path, error);
    if (!file) return false;
    if (file->stream() == nullptr ||
        std::fwrite(block.data, 1, block.size, file->stream()) != block.size) {
      error = path + ": cannot be written";
      return false;
    }
    if (!file->commit(error)) return false;
  }
  return true;
}
