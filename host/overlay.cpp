#include "host/overlay.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"

namespace {

constexpr Rgb text_colour{255, 255, 255};
constexpr Rgb dim_text_colour{180, 180, 180};
constexpr Rgb panel_colour{16, 16, 24};
constexpr Rgb track_colour{60, 60, 70};
constexpr Rgb scene_colours[] = {{0, 110, 190}, {190, 110, 0}, {40, 150, 70}};
constexpr Rgb marker_colour{255, 255, 255};
// The panel's see-through: 3/4 covering.
constexpr uint8_t panel_alpha = 0xC0;
// The track's margin on each side, in image dots.
constexpr int track_margin = 8;
constexpr int track_y = 26;
constexpr int track_height = 10;

void make_translucent(RgbaImage& image) {
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = panel_alpha;
}

}  // namespace

std::string fitted_label(const std::string& name, int room) {
  if (room <= 0) return {};
  if (name.size() <= static_cast<size_t>(room)) return name;
  // As many whole words as fit; else the first word cut short, with a dot to say so.
  const size_t cut = name.rfind(' ', static_cast<size_t>(room));
  if (cut != std::string::npos && cut > 0) return name.substr(0, cut);
  if (room < 3) return {};
  return name.substr(0, static_cast<size_t>(room) - 1) + ".";
}

int overlay_scale(int picture_height) {
  return std::max(1, picture_height / 540);
}

RgbaImage draw_line(const std::string& text) {
  RgbaImage image(static_cast<int>(text.size()) * 8 + 8, 20, panel_colour);
  make_translucent(image);
  draw_text(image, 4, 2, text, text_colour, panel_colour, true);
  return image;
}

std::string pass_time_text(int32_t pass) {
  const uint64_t tenths =
      static_cast<uint64_t>(std::max(pass, 0)) * units_per_frame * 10 / units_per_second;
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u.%u", static_cast<unsigned>(tenths / 600),
                static_cast<unsigned>(tenths / 10 % 60), static_cast<unsigned>(tenths % 10));
  return text;
}

int timeline_x_of(int32_t pass, int width, const ShowFacts& show) {
  const int track = std::max(1, width - 2 * track_margin);
  const int64_t last = std::max(show.last_pass, 1);
  return track_margin + static_cast<int>(std::clamp<int64_t>(pass, 0, last) * track / last);
}

int32_t timeline_pass_at(int x, int width, const ShowFacts& show) {
  const int64_t track = std::max(1, width - 2 * track_margin);
  const int64_t last = std::max(show.last_pass, 1);
  // The pass whose column is nearest.
  const int64_t pass = ((x - track_margin) * last * 2 + track) / (2 * track);
  return static_cast<int32_t>(std::clamp<int64_t>(pass, 0, show.last_pass));
}

RgbaImage draw_timeline(int width, const ShowFacts& show, int32_t pass) {
  RgbaImage image(std::max(width, 2 * track_margin + 1), timeline_height, panel_colour);
  make_translucent(image);
  const int right = image.width - track_margin;
  const std::string where = pass_time_text(pass) + " / " + pass_time_text(show.last_pass) +
                            "  pass " + std::to_string(pass) + " / " +
                            std::to_string(show.last_pass);
  const int text_x = right - static_cast<int>(where.size()) * 8;
  fill_rect(image, track_margin, track_y, right - track_margin, track_height, track_colour);
  for (size_t i = 0; i < show.scenes.size(); ++i) {
    const int x0 = timeline_x_of(show.scenes[i].first_pass, image.width, show);
    const int x1 = i + 1 < show.scenes.size()
                       ? timeline_x_of(show.scenes[i + 1].first_pass, image.width, show)
                       : right;
    // A label as long as its scene's stretch leaves room for, a character short of the next
    // label and of the position's text.
    const int room = (std::min(x1, text_x) - 8 - (x0 + 2)) / 8;
    const Rgb colour = scene_colours[i % std::size(scene_colours)];
    // A dot of the panel between two scenes, so that each stands apart.
    fill_rect(image, x0, track_y, std::max(1, x1 - x0 - 1), track_height, colour);
    draw_text(image, x0 + 2, 4, fitted_label(show.scenes[i].name, room), dim_text_colour,
              panel_colour, true);
  }
  const int x = timeline_x_of(pass, image.width, show);
  fill_rect(image, x - 1, track_y - 4, 3, track_height + 8, marker_colour);
  draw_text(image, text_x, 4, where, text_colour, panel_colour, true);
  return image;
}
