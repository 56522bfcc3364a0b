// compile_score SCORE OUTPUT: compiles the tune's score into music_track, the player's
// little-endian 16-bit divisors, one per timer tick. On any error it prints the first errors as
// "file:line: error: message" (and how many more there are), writes nothing and exits with
// status 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "files/output_file.h"
#include "tools/input_file.h"
#include "tools/score/score.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compile_score SCORE OUTPUT\n");
    return 2;
  }
  const std::string score_path = argv[1];
  std::string text;
  std::string read_error;
  if (!read_source_file(score_path, text, read_error)) {
    std::fprintf(stderr, "%s: error: the score %s\n", score_path.c_str(), read_error.c_str());
    return 1;
  }

  const CompiledScore score = compile_score(text, score_path);
  for (const std::string& message : score.errors) {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
  if (score.more_errors > 0) {
    std::fprintf(stderr, "%s: note: %zu more errors not shown\n", score_path.c_str(),
                 score.more_errors);
  }
  if (!score.ok()) {
    return 1;
  }

  std::vector<char> bytes;
  for (uint16_t divisor : score.divisors) {
    bytes.push_back(static_cast<char>(divisor & 0xFF));
    bytes.push_back(static_cast<char>(divisor >> 8));
  }
  std::string error;
  if (!write_output_file(argv[2], std::string_view(bytes.data(), bytes.size()), error)) {
    std::fprintf(stderr, "compile_score: error: cannot write %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
