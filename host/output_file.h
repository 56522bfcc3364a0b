// Output files that appear whole or not at all: written under a temporary name in the same
// folder and renamed when complete.
#pragma once

#include <string>

// A temporary name beside `path`.
std::string temporary_path_for(const std::string& path);
// Whether `path` can be created: tries a temporary file beside it and removes it again.
bool can_write(const std::string& path, std::string& error);
