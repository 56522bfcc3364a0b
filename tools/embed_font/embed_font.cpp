// Build tool: reads a PSF1 8x16 console font (gzip-compressed or plain) and writes a C++ source
// with its 256 glyphs, the adapter's character generator ROM; the program needs no font file at
// run time. The font's own Unicode table must agree with the code page the program shows the
// glyphs as (font_unicode in platform/font.h): every glyph from 01h up must list its code page
// 437 character, so that a font whose glyphs lie elsewhere cannot slip in.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/font.h"

namespace {

std::vector<uint8_t> read_gzip(const char* path) {
  std::vector<uint8_t> data;
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return data;
  std::array<uint8_t, 4096> buffer{};
  int n = 0;
  while ((n = gzread(file, buffer.data(), buffer.size())) > 0) {
    data.insert(data.end(), buffer.begin(), buffer.begin() + n);
  }
  gzclose(file);
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_font FONT.psf.gz OUT.cpp\n");
    return 2;
  }
  const std::vector<uint8_t> psf = read_gzip(argv[1]);
  constexpr size_t header = 4, glyph_bytes = 16, glyphs = 256;
  // PSF1: magic 36h 04h, mode (bit 0: 512 glyphs, bit 1: Unicode table), bytes per glyph.
  if (psf.size() < header + glyphs * glyph_bytes || psf[0] != 0x36 || psf[1] != 0x04 ||
      psf[3] != glyph_bytes || (psf[2] & 0x01) != 0 || (psf[2] & 0x02) == 0) {
    std::fprintf(stderr, "%s: error: not a 256-glyph 8x16 PSF1 font with a Unicode table\n",
                 argv[1]);
    return 1;
  }
  // Each glyph's entries in the Unicode table: UCS-2 values, FFFFh ends the glyph's list, and
  // FFFEh starts the sequences (several code points drawn as one glyph), which do not count.
  size_t at = header + glyphs * glyph_bytes;
  int disagreements = 0;
  for (size_t g = 0; g < glyphs; ++g) {
    bool listed = false, in_sequences = false;
    while (at + 1 < psf.size()) {
      const uint32_t value = psf[at] | psf[at + 1] << 8;
      at += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) in_sequences = true;
      if (!in_sequences && value == font_unicode[g]) listed = true;
    }
    if (g != 0 && !listed) {
      std::fprintf(stderr,
                   "%s: error: glyph %02zXh does not show U+%04X, its code page 437 character\n",
                   argv[1], g, static_cast<unsigned>(font_unicode[g]));
      ++disagreements;
    }
  }
  if (disagreements != 0) return 1;

  std::ofstream out(argv[2]);
  out << "// Generated from " << argv[1] << " by embed_font. Do not edit.\n"
      << "#include \"platform/font.h\"\n\n"
      << "const uint8_t font_8x16[256 * 16] = {\n";
  for (size_t i = 0; i < glyphs * glyph_bytes; ++i) {
    out << static_cast<int>(psf[header + i]) << (i % 16 == 15 ? ",\n" : ",");
  }
  out << "};\n";
  return out ? 0 : 1;
}
