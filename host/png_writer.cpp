#include "host/png_writer.h"

#include <png.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Rows of RGB, `aspect` the pHYs ratio (x, y) or {0, 0} for none.
bool write_png_file(FILE* file, int width, int height, const uint8_t* rgb, int aspect_x,
                    int aspect_y, const std::vector<PngText>& texts) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (aspect_x != 0) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(aspect_x), static_cast<png_uint_32>(aspect_y),
                 PNG_RESOLUTION_UNKNOWN);
  }
  std::vector<png_text> chunks(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(texts[i].keyword.c_str());
    chunks[i].text = const_cast<char*>(texts[i].text.c_str());
    chunks[i].text_length = texts[i].text.size();
  }
  if (!chunks.empty()) png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool write_png_into(AtomicFile& file, int width, int height, const uint8_t* rgb, int aspect_x,
                    int aspect_y, const std::vector<PngText>& texts, std::string& error) {
  if (file.stream() != nullptr &&
      write_png_file(file.stream(), width, height, rgb, aspect_x, aspect_y, texts)) {
    return true;
  }
  // A write that failed says why when the file is completed.
  if (!file.complete(error)) return false;
  error = file.path() + ": writing the PNG failed";
  return false;
}

// `write` into a new file at `path`, put in place once it is whole.
template <typename Write>
bool write_in_place(const std::string& path, std::string& error, Write write) {
  std::optional<AtomicFile> file = AtomicFile::create(path, error);
  return file && write(*file) && file->commit(error);
}

}  // namespace

bool write_png(AtomicFile& file, const Frame& frame, std::string& error) {
  std::vector<uint8_t> rgb(frame_dots * 3);
  frame_to_rgb(frame, rgb.data());
  // A dot is 20/27 as wide as it is high: 720 x 400 dots fill a 4:3 screen.
  return write_png_into(file, frame_width, frame_height, rgb.data(), 27, 20, {}, error);
}

bool write_png(const std::string& path, const Frame& frame, std::string& error) {
  return write_in_place(path, error,
                        [&](AtomicFile& file) { return write_png(file, frame, error); });
}

bool write_rgb_png(AtomicFile& file, int width, int height, const std::vector<uint8_t>& rgb,
                   std::string& error, const std::vector<PngText>& texts) {
  if (rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
    error = file.path() + ": picture of the wrong size";
    return false;
  }
  return write_png_into(file, width, height, rgb.data(), 0, 0, texts, error);
}

bool write_rgb_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                   std::string& error, const std::vector<PngText>& texts) {
  return write_in_place(path, error, [&](AtomicFile& file) {
    return write_rgb_png(file, width, height, rgb, error, texts);
  });
}
