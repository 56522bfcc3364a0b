// A composed frame as a PNG: 720 x 400, one pixel per dot, in the palette's RGB, with a pHYs
// chunk of 27:20 pixels per unit so that viewers that honour it show the true 4:3 shape.
#pragma once

#include <string>

#include "platform/frame.h"

bool write_png(const std::string& path, const Frame& frame, std::string& error);
