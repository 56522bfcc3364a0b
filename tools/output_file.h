// Writing a build tool's output: through a temporary name beside it, so that a failed run never
// leaves half a file that looks built, nor the temporary file itself.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

// Writes `bytes` to `path`; false with the reason in `error` (to follow "cannot write ...").
inline bool write_output_file(const std::filesystem::path& path, std::string_view bytes,
                              std::string& error) {
  const std::filesystem::path temporary = path.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = std::strerror(errno);
      return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      error = std::strerror(errno);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code failure;
  std::filesystem::rename(temporary, path, failure);
  if (failure) {
    error = failure.message();
    std::filesystem::remove(temporary, failure);
    return false;
  }
  return true;
}
