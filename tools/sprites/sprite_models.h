// The two sprite animations of the credits page, rendered from 3D models into 20 x 20 blocks of
// ASCII shading, and the sheet files that carry them to the asset builder.
//
// The credits scene plays each sheet back and forth (0, 1, ..., N-1, N-2, ..., 1, 0, ...), so
// every motion here is a sum of cosines of pi * frame / (N - 1): such a motion has zero speed at
// both ends of the sheet, and turning round there looks like part of the movement.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/bank.h"

inline constexpr int kSpriteColumns = static_cast<int>(sprite_frame_columns);
inline constexpr int kSpriteRows = static_cast<int>(sprite_frame_rows);
// Sheet A: the bouncing ball of the first window; sheet B: the twisting tower of the twin window.
inline constexpr int kBallFrames = static_cast<int>(sprite_sheet_a_frames);
inline constexpr int kTowerFrames = static_cast<int>(sprite_sheet_b_frames);

// A text cell of the VGA 80 x 25 mode is 9 x 16 dots; the models are built in dots so that the
// ball comes out round on the screen.
inline constexpr double kCellWidthDots = 9.0;
inline constexpr double kCellHeightDots = 16.0;

// The shades, from empty to full, in the order of the lit dots of their glyphs in the VGA 8 x 16
// font. Space, the darkest, is the background of every frame.
inline constexpr std::string_view kShadeRamp = " .-:;=+icvowAX#@BWM";

using SpriteFrame = std::array<std::string, kSpriteRows>;  // 20 rows of 20 characters
using SpriteSheet = std::vector<SpriteFrame>;

// The shade for a brightness from 0 (nothing) to 1 (the densest glyph).
char shade_for(double brightness);

// Sheet A: a striped beach ball falling, squashing on the floor and rising again, turning on its
// tilted axis as it goes; frame 0 and the last frame are the tops of the bounce.
SpriteSheet render_bouncing_ball();

// Sheet B: a square tower with rounded edges, seen from a little above, that wrings itself from
// a left-hand twist through straight to a right-hand twist while it turns a quarter round.
SpriteSheet render_twisted_tower();

// The sheet as text: comment lines (`#` and `description`), then for each frame a line
// `frame N` and 20 lines of `|` + 20 characters + `|`.
std::string format_sheet(const SpriteSheet& sheet, std::string_view description);

// Why the sheet cannot go into the asset bank, or nothing: each frame must be 20 x 20 cells of
// the shade ramp, and space must be the most frequent character of the sheet.
std::optional<std::string> sheet_problem(const SpriteSheet& sheet, int expected_frames);
