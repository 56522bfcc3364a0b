// What the host draws over the live picture for the person watching, never into a recording or
// a shot: the paused line ("paused, pass N") and the timeline along the bottom, with the show's
// scenes, the position, the time and the pass. RGBA images in the adapter's 8x16 font, so that
// both of the window's ways of drawing (and any other presenter) can show them; they are drawn
// at a whole-number scale of the picture's size (overlay_scale).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/inspector_image.h"
#include "live/show_facts.h"

// The overlay's dots per image dot in a picture `picture_height` tall: 1 up to twice 540 lines.
int overlay_scale(int picture_height);

// The line's text on a see-through panel.
RgbaImage draw_line(const std::string& text);

// A scene's name for the timeline in at most `room` characters: whole, or as many whole words as
// fit, or the first word shortened with a dot ("Awes."), or nothing.
std::string fitted_label(const std::string& name, int room);

// The timeline `width` image dots wide.
inline constexpr int timeline_height = 44;
RgbaImage draw_timeline(int width, const ShowFacts& show, int32_t pass);
// The pass under image column `x` of a timeline `width` wide (clamped to the show).
int32_t timeline_pass_at(int x, int width, const ShowFacts& show);
// The column of pass `pass`.
int timeline_x_of(int32_t pass, int width, const ShowFacts& show);

// mm:ss.t of virtual time at the start of `pass` (28322000 / 404100 passes a second).
std::string pass_time_text(int32_t pass);
