// A composed frame as a PNG: 720 x 400, one pixel per dot, in the palette's RGB, with a pHYs
// chunk of 27:20 pixels per unit so that viewers that honour it show the true 4:3 shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"

bool write_png(const std::string& path, const Frame& frame, std::string& error);

// A tEXt chunk: a keyword (1-79 Latin-1 characters) and its text.
struct PngText {
  std::string keyword;
  std::string text;
};

// Any RGB picture (rows of width * 3 bytes) with square pixels, e.g. what a window shows, with
// text chunks after the header.
bool write_rgb_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                   std::string& error, const std::vector<PngText>& texts = {});
