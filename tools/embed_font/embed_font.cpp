// Build tool: reads a PSF1 8x16 console font (gzip-compressed or plain) and writes a C++ source
// with its 256 glyphs, the adapter's character generator ROM; the program needs no font file at
// run time. The font's own Unicode table must agree with the code page the program shows the
// glyphs as (font_unicode in platform/font.h): every glyph from 01h up must list its code page
// 437 character, so that a font whose glyphs lie elsewhere cannot slip in.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "platform/font.h"
#include "tools/input_file.h"

namespace {

// The font, inflated when it is gzip-compressed (one member or several, as gzip writes them),
// to at most max_source_bytes: a 4 MiB file of zeros inflates to gigabytes. False, with the
// reason in `error`, to follow the font's name.
bool inflate_font(const std::string& file, std::vector<uint8_t>& font, std::string& error) {
  if (file.size() < 2 || file[0] != '\x1F' || file[1] != '\x8B') {
    font.assign(file.begin(), file.end());
    return true;
  }
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    error = "cannot be inflated: zlib would not start";
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
  stream.avail_in = static_cast<uInt>(file.size());
  std::array<uint8_t, 1 << 16> buffer{};
  int result = Z_OK;
  while (result == Z_OK || (result == Z_STREAM_END && stream.avail_in > 0)) {
    if (result == Z_STREAM_END) inflateReset(&stream);
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_NO_FLUSH);
    font.insert(font.end(), buffer.data(), stream.next_out);
    if (font.size() > max_source_bytes) {
      inflateEnd(&stream);
      error = "inflates to more than " + std::to_string(max_source_bytes) +
              " bytes; a font is at most that";
      return false;
    }
    // Input that ends before the stream does.
    if (result == Z_BUF_ERROR && stream.avail_in == 0) result = Z_DATA_ERROR;
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    error = "is not whole gzip data";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_font FONT.psf.gz OUT.cpp\n");
    return 2;
  }
  std::string file;
  std::vector<uint8_t> psf;
  std::string error;
  if (!read_source_file(argv[1], file, error) || !inflate_font(file, psf, error)) {
    std::fprintf(stderr, "%s: error: the font %s\n", argv[1], error.c_str());
    return 1;
  }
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

  std::string source = std::string("// Generated from ") + argv[1] +
                       " by embed_font. Do not edit.\n"
                       "#include \"platform/font.h\"\n\n"
                       "const uint8_t font_8x16[256 * 16] = {\n";
  for (size_t i = 0; i < glyphs * glyph_bytes; ++i) {
    source += std::to_string(psf[header + i]) + (i % 16 == 15 ? ",\n" : ",");
  }
  source += "};\n";
  if (!write_output_file(argv[2], source, error)) {
    std::fprintf(stderr, "%s: error: cannot write the font's source: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
