// Frames held against PNG fixtures in tests/fixtures. With VGAINTRO_UPDATE_FIXTURES set, the
// fixture is written anew from the frame (look at it before committing it).
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "platform/frame.h"

inline void expect_frame_matches_fixture(const Frame& frame, const std::string& name) {
  const std::string fixture = std::string(VGAINTRO_SOURCE_DIR) + "/tests/fixtures/" + name;
  if (std::getenv("VGAINTRO_UPDATE_FIXTURES") != nullptr) {
    std::string error;
    ASSERT_TRUE(write_png(fixture, frame, error)) << error;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, fixture.c_str())) << fixture;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> expected(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, expected.data(), 0, nullptr));
  ASSERT_EQ(image.width, static_cast<unsigned>(frame_width));
  ASSERT_EQ(image.height, static_cast<unsigned>(frame_height));
  for (size_t i = 0; i < frame_dots; ++i) {
    const Rgb c = frame.palette[frame.pixels[i]];
    ASSERT_EQ(c, (Rgb{expected[3 * i], expected[3 * i + 1], expected[3 * i + 2]}))
        << name << ": first difference at line " << i / frame_width << ", dot " << i % frame_width;
  }
}
