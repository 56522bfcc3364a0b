#include "app/export_assets.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "assets/bank.h"
#include "files/give_way.h"
#include "files/output_file.h"
#include "host/stop_signals.h"

namespace {

// The folders of `folder` that are not there yet, the deepest first.
std::vector<std::string> missing_folders(const std::string& folder) {
  std::vector<std::string> missing;
  std::error_code ignored;
  for (std::filesystem::path at = std::filesystem::absolute(folder, ignored).lexically_normal();
       at.has_relative_path() &&
       !std::filesystem::exists(std::filesystem::symlink_status(at, ignored));
       at = at.parent_path()) {
    missing.push_back(at.string());
  }
  return missing;
}

}  // namespace

bool export_assets(const std::string& folder, std::string& error) {
  // The folders made here go again when the export fails: it leaves nothing, not even them.
  const std::vector<std::string> made = missing_folders(folder);
  std::vector<Leftover> made_leftovers;
  made_leftovers.reserve(made.size());
  for (const std::string& path : made) made_leftovers.emplace_back(path);
  OutputSet files;
  const bool written = [&] {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      error = folder + ": " + ec.message();
      return false;
    }
    // Every block is written before any takes its name, so a failure leaves none of them.
    for (const AssetBlock& block : asset_blocks) {
      const std::string path = (std::filesystem::path(folder) / block.file_name).string();
      std::optional<AtomicFile> file = AtomicFile::create(path, error);
      if (!file) return false;
      const std::string_view bytes(reinterpret_cast<const char*>(block.data), block.size);
      if (!write_giving_way(file->descriptor(), bytes)) {
        error = path + ": " + std::strerror(errno);
        return false;
      }
      if (!files.add(std::move(*file), error)) return false;
    }
    if (StopSignals::requested()) {
      error = "interrupted: nothing written to " + folder;
      return false;
    }
    return files.commit(error);
  }();
  if (written) return true;
  files.discard();
  for (const std::string& path : made) ::rmdir(path.c_str());
  return false;
}
