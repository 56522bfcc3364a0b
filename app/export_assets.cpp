#include "app/export_assets.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "assets/bank.h"
#include "host/output_file.h"
#include "host/stop_signals.h"

bool export_assets(const std::string& folder, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = folder + ": " + ec.message();
    return false;
  }
  // Every block is written before any takes its name, so a failure leaves none of them.
  std::vector<AtomicFile> files;
  for (const AssetBlock& block : asset_blocks) {
    const std::string path = (std::filesystem::path(folder) / block.file_name).string();
    std::optional<AtomicFile> file = AtomicFile::create(path, error);
    if (!file) return false;
    if (file->stream() == nullptr ||
        std::fwrite(block.data, 1, block.size, file->stream()) != block.size) {
      error = path + ": cannot be written";
      return false;
    }
    files.push_back(std::move(*file));
  }
  if (StopSignals::requested()) {
    error = "interrupted: nothing written to " + folder;
    return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].commit(error)) continue;
    for (size_t done = 0; done < i; ++done) ::unlink(files[done].path().c_str());
    return false;
  }
  return true;
}
