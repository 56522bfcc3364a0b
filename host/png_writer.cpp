#include "host/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "host/output_file.h"

namespace {

bool write_png_file(FILE* file, const Frame& frame) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, frame_width, frame_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A dot is 20/27 as wide as it is high: 720 x 400 dots fill a 4:3 screen.
  png_set_pHYs(png, info, 27, 20, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  std::vector<png_byte> row(frame_width * 3);
  for (int y = 0; y < frame_height; ++y) {
    for (int x = 0; x < frame_width; ++x) {
      const Rgb c = frame.palette[frame.pixels[y * frame_width + x] & 0x0F];
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Frame& frame, std::string& error) {
  const std::string temporary = temporary_path_for(path);
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": cannot be written";
    return false;
  }
  const bool written = write_png_file(file, frame);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    error = path + ": writing the PNG failed";
    return false;
  }
  return true;
}
