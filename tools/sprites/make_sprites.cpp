// make_sprites SHEET_A SHEET_B: renders the credits sprites and writes their two sheet files,
// which the asset builder packs into sprite_sheet_a and sprite_sheet_b.
#include <iostream>
#include <optional>
#include <string>

#include "files/output_file.h"
#include "tools/sprites/sprite_models.h"

namespace {

bool write_sheet(const std::string& path, const SpriteSheet& sheet, int expected_frames,
                 std::string_view description) {
  if (const std::optional<std::string> problem = sheet_problem(sheet, expected_frames)) {
    std::cerr << path << ": error: " << *problem << "\n";
    return false;
  }
  std::string error;
  if (!write_output_file(path, format_sheet(sheet, description), error)) {
    std::cerr << path << ": error: cannot write the sheet: " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sprites SHEET_A.txt SHEET_B.txt\n";
    return 2;
  }
  const bool ok =
      write_sheet(argv[1], render_bouncing_ball(), kBallFrames,
                  "Sheet A: a beach ball bouncing on a floor, top of the flight to top.") &&
      write_sheet(argv[2], render_twisted_tower(), kTowerFrames,
                  "Sheet B: a square tower wringing from a left to a right twist.");
  return ok ? 0 : 1;
}
