// --export-assets: every block of the asset bank as its own file, byte for byte as embedded.
#pragma once

#include <string>

bool export_assets(const std::string& folder, std::string& error);
