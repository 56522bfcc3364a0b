// libFuzzer target: the build tools' parsers of the readable sources, which people edit by hand.
// The first byte of an input chooses the parser, the rest is the source:
//   0, 1  the tune's score (1: a track of 8 ticks, so that whole scores compile)
//   2     the credits page's markup
//   3-9   the asset builder's source of each block of the bank, in bank order
// Besides the sanitizers' own checks, every input is held to what the parsers promise: a source
// is refused with messages (never an exception other than the markup's own error) or compiles
// to exactly its block's size and shape.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/asset_builder/blocks.h"
#include "tools/credits_page/page_markup.h"
#include "tools/score/score.h"

namespace {

[[noreturn]] void fail(const char* what, size_t a = 0, size_t b = 0) {
  std::fprintf(stderr, "source_fuzzer: %s (%zu, %zu)\n", what, a, b);
  std::abort();
}

void fuzz_score(std::string_view text, bool small_track) {
  const TrackShape small{4, 8, false};
  const TrackShape& shape = small_track ? small : music_track_shape;
  const CompiledScore score = compile_score(text, "f.score", shape);
  if (!score.ok()) {
    if (!score.divisors.empty()) fail("a refused score gave divisors", score.divisors.size());
    return;
  }
  if (score.divisors.size() != shape.total_ticks) {
    fail("a score compiled to the wrong length", score.divisors.size(), shape.total_ticks);
  }
  if (!check_music_track(score.divisors, shape).empty()) fail("a compiled score breaks the rules");
}

void fuzz_markup(std::string_view text) {
  try {
    const CreditsPage page = compile_page_markup(text, "f.txt", {{10, 10, 3, 3, "a window"}});
    const size_t bytes = encode_binary_text(page).size();
    if (bytes != 40129) fail("a page encoded to the wrong size", bytes, 40129);
  } catch (const MarkupError&) {
  }
}

void fuzz_block(BlockKind kind, std::string_view text) {
  Diagnostics diagnostics("f");
  const std::vector<uint8_t> block = compile_block(kind, text, diagnostics);
  if (diagnostics.ok() && block.size() != block_info(kind).size) {
    fail("a block compiled to the wrong size", block.size(), block_info(kind).size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint8_t parser = data[0] % 10;
  if (parser <= 1) {
    fuzz_score(text, parser == 1);
  } else if (parser == 2) {
    fuzz_markup(text);
  } else {
    fuzz_block(block_infos()[parser - 3].kind, text);
  }
  return 0;
}
