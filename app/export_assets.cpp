#include "app/export_assets.h"

#include <cstdio>
#include <filesystem>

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
    const std::string temporary = temporary_path_for(path);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(block.data, 1, block.size, file) == block.size;
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
      std::remove(temporary.c_str());
      error = path + ": cannot be written";
      return false;
    }
  }
  return true;
}
