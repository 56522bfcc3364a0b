// A composed frame as a PNG: 720 x 400, one pixel per dot, in the palette's RGB, with a pHYs
// chunk of 27:20 pixels per unit so that viewers that honour it show the true 4:3 shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "platform/frame.h"

// Into `file`, which the caller completes (or puts in place with others); false, with `error`,
// when the picture could not be written.
bool write_png(AtomicFile& file, const Frame& frame, std::string& error);
// To `path`, in place once it is whole.
bool write_png(const std::string& path, const Frame& frame, std::string& error);

// A tEXt chunk: a keyword (1-79 Latin-1 characters) and its text.
struct PngText {
  std::string keyword;
  std::string text;
};

// Any RGB picture (rows of width * 3 bytes) with square pixels, e.g. what a window shows, with
// text chunks after the header.
bool write_rgb_png(AtomicFile& file, int width, int height, const std::vector<uint8_t>& rgb,
                   std::string& error, const std::vector<PngText>& texts = {});
bool write_rgb_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                   std::string& error, const std::vector<PngText>& texts = {});
