#include "tools/sprites/sprite_models.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "tools/sprites/fixed_math.h"

namespace {

// Lit dots (of 128) of each glyph of kShadeRamp in the VGA 8 x 16 font.
constexpr std::array<int, 19> kShadeDots = {0,  4,  7,  8,  10, 12, 14, 21, 24, 27,
                                            30, 34, 39, 40, 42, 43, 45, 48, 49};
static_assert(kShadeDots.size() == kShadeRamp.size());

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(double k, Vec3 a) {
  return {k * a.x, k * a.y, k * a.z};
}
double dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
double length(Vec3 a) {
  return std::sqrt(dot(a, a));
}  // IEEE sqrt is exactly rounded
Vec3 normalize(Vec3 a) {
  return (1.0 / length(a)) * a;
}

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// x^24 by squaring, for a tight highlight without pow().
double power24(double x) {
  const double x3 = x * x * x;
  const double x6 = x3 * x3;
  const double x12 = x6 * x6;
  return x12 * x12;
}

// How far an animation of `frame_count` frames has come: 0 at the first frame, pi at the last.
double sheet_phase(int frame, int frame_count) {
  return kPi * static_cast<double>(frame) / static_cast<double>(frame_count - 1);
}

// Shades one frame: `brightness_at` takes a point in dots from the top-left corner of the
// 180 x 320 dot block; each cell averages a 3 x 4 grid of such points.
SpriteFrame shade_frame(const std::function<double(double, double)>& brightness_at) {
  constexpr int kSamplesAcross = 3, kSamplesDown = 4;
  SpriteFrame frame;
  for (int row = 0; row < kSpriteRows; ++row) {
    frame[static_cast<size_t>(row)].resize(kSpriteColumns);
    for (int column = 0; column < kSpriteColumns; ++column) {
      double sum = 0;
      for (int j = 0; j < kSamplesDown; ++j) {
        for (int i = 0; i < kSamplesAcross; ++i) {
          const double x = kCellWidthDots * (column + (i + 0.5) / kSamplesAcross);
          const double y = kCellHeightDots * (row + (j + 0.5) / kSamplesDown);
          sum += clamp01(brightness_at(x, y));
        }
      }
      frame[static_cast<size_t>(row)][static_cast<size_t>(column)] =
          shade_for(sum / (kSamplesAcross * kSamplesDown));
    }
  }
  return frame;
}

// ---- Sheet A: the ball ---------------------------------------------------------------------

constexpr double kBlockWidthDots = kSpriteColumns * kCellWidthDots;  // 180
constexpr double kBlockHeightDots = kSpriteRows * kCellHeightDots;   // 320
constexpr double kBallRadiusDots = 66.0;
constexpr double kFloorDots = 298.0;  // where the ball touches down
constexpr double kApexCentreDots = 4.0 + kBallRadiusDots;

double ball_frame_brightness(int frame, double x, double y) {
  // Frames 0 and 18 are the tops of the flight, frame 9 the touch-down: the height is a
  // parabola in the time since the bounce, as a thrown ball's is.
  const double since_bounce = std::abs(frame - 9) / 9.0;
  const double height = 1.0 - (1.0 - since_bounce) * (1.0 - since_bounce);
  double squash_down = 1.0, squash_across = 1.0;
  if (frame == 9) squash_down = 0.74, squash_across = 1.24;                // flattened on the floor
  if (std::abs(frame - 9) == 1) squash_down = 1.08, squash_across = 0.95;  // stretched by speed
  const double rest_centre = kFloorDots - kBallRadiusDots * squash_down;
  const double centre_y = rest_centre + (kApexCentreDots - (kFloorDots - kBallRadiusDots)) * height;
  const double centre_x = kBlockWidthDots / 2;

  const double nx = (x - centre_x) / (kBallRadiusDots * squash_across);
  const double ny = (y - centre_y) / (kBallRadiusDots * squash_down);
  const double rim = nx * nx + ny * ny;
  if (rim <= 1.0) {
    // Screen axes: x right, y down, z toward the viewer.
    const Vec3 normal{nx, ny, std::sqrt(1.0 - rim)};
    // One dark band round the ball, on the great circle about its axis. The axis leans toward
    // the viewer and rocks from one side to the other over the sheet, so the band swings like
    // the seam of a ball that tumbles as it flies.
    const double lean = 0.5;
    const double roll = 0.55 * fixed_cos(sheet_phase(frame, kBallFrames));
    const Vec3 axis{-fixed_sin(roll) * fixed_cos(lean), fixed_cos(roll) * fixed_cos(lean),
                    -fixed_sin(lean)};
    const double off_band = std::abs(dot(normal, axis));
    const double band = clamp01((0.24 - off_band) / 0.06);
    double albedo = 0.95 - 0.6 * band;
    const Vec3 light = normalize({-0.5, -0.7, 0.55});
    const Vec3 half_way = normalize(light + Vec3{0, 0, 1});
    // A weak fill from the lower right, the floor throwing light back, keeps the whole ball
    // round instead of a lit crescent.
    const Vec3 fill = normalize({0.6, 0.55, 0.35});
    const double diffuse = std::max(0.0, dot(normal, light));
    const double bounce = std::max(0.0, dot(normal, fill));
    const double glint = power24(std::max(0.0, dot(normal, half_way)));
    return albedo * (0.08 + 0.8 * diffuse + 0.3 * bounce) + 0.6 * glint;
  }

  // The floor: a faint band, darkened under the ball by a shadow that grows and deepens as the
  // ball comes down.
  const double floor_top = kFloorDots - 10.0;
  if (y < floor_top) return 0.0;
  const double floor_light = 0.08 + 0.08 * (y - floor_top) / (kBlockHeightDots - floor_top);
  const double shadow_rx = kBallRadiusDots * squash_across * (1.05 - 0.45 * height);
  const double shadow_ry = 10.0 * (1.0 - 0.3 * height);
  const double sx = (x - centre_x) / shadow_rx, sy = (y - (kFloorDots + 2.0)) / shadow_ry;
  const double in_shadow = std::max(0.0, 1.0 - (sx * sx + sy * sy));
  const double darkness = std::min(1.0, 2.0 * in_shadow) * (1.0 - 0.7 * height);
  return floor_light * (1.0 - darkness);
}

// ---- Sheet B: the tower ----------------------------------------------------------------------

constexpr double kTowerHalfWidthDots = 50.0;
constexpr double kTowerHalfHeightDots = 118.0;
constexpr double kTowerEdgeRadiusDots = 6.0;
constexpr double kStoreyDots = 2 * kTowerHalfHeightDots / 5;  // five storeys
constexpr double kViewPitch = 0.36;  // radians the view looks down at the tower

struct TowerPose {
  double turn;   // radians round the vertical axis, at the tower's middle
  double twist;  // radians between the bottom and the top
};

TowerPose tower_pose(int frame) {
  const double phase = sheet_phase(frame, kTowerFrames);
  return {(kPi / 2) * (1.0 - fixed_cos(phase)) / 2 + 0.25 * (1.0 - fixed_cos(2 * phase)),
          1.25 * fixed_cos(phase)};
}

// Signed distance (in dots, world axes: y up) to the twisted rounded box. Twisting bends space,
// so the distance is scaled down to keep the march from stepping through the surface.
double tower_distance(const TowerPose& pose, Vec3 p) {
  const double angle = pose.turn + pose.twist * p.y / (2 * kTowerHalfHeightDots);
  const double c = fixed_cos(angle), s = fixed_sin(angle);
  const Vec3 q{c * p.x - s * p.z, p.y, s * p.x + c * p.z};
  const Vec3 inner{kTowerHalfWidthDots - kTowerEdgeRadiusDots,
                   kTowerHalfHeightDots - kTowerEdgeRadiusDots,
                   kTowerHalfWidthDots - kTowerEdgeRadiusDots};
  const Vec3 d{std::abs(q.x) - inner.x, std::abs(q.y) - inner.y, std::abs(q.z) - inner.z};
  const Vec3 outside{std::max(d.x, 0.0), std::max(d.y, 0.0), std::max(d.z, 0.0)};
  const double inside = std::min(std::max(d.x, std::max(d.y, d.z)), 0.0);
  return 0.6 * (length(outside) + inside - kTowerEdgeRadiusDots);
}

double tower_frame_brightness(const TowerPose& pose, double x, double y) {
  const Vec3 forward{0.0, -fixed_sin(kViewPitch), -fixed_cos(kViewPitch)};
  const Vec3 up{0.0, fixed_cos(kViewPitch), -fixed_sin(kViewPitch)};
  const double across = x - kBlockWidthDots / 2, down = y - kBlockHeightDots / 2 - 6.0;
  const double back_off = 400.0;
  const Vec3 origin = Vec3{across, 0, 0} + (-down) * up - back_off * forward;

  double travelled = 0.0;
  bool hit = false;
  Vec3 point;
  for (int step = 0; step < 240 && travelled < 2 * back_off; ++step) {
    point = origin + travelled * forward;
    const double distance = tower_distance(pose, point);
    if (distance < 0.02) {
      hit = true;
      break;
    }
    travelled += distance;
  }
  if (!hit) return 0.0;

  const double e = 0.25;
  const Vec3 normal = normalize({
      tower_distance(pose, point + Vec3{e, 0, 0}) - tower_distance(pose, point - Vec3{e, 0, 0}),
      tower_distance(pose, point + Vec3{0, e, 0}) - tower_distance(pose, point - Vec3{0, e, 0}),
      tower_distance(pose, point + Vec3{0, 0, e}) - tower_distance(pose, point - Vec3{0, 0, e}),
  });
  const Vec3 light = normalize({-0.8, 0.55, 0.4});
  const Vec3 to_viewer = -1.0 * forward;
  const Vec3 half_way = normalize(light + to_viewer);
  const double diffuse = std::max(0.0, dot(normal, light));
  const double glint = power24(std::max(0.0, dot(normal, half_way)));
  // Dark seams round the tower every few storeys show how far each level has turned.
  const double storey = (point.y + kTowerHalfHeightDots) / kStoreyDots;
  const double from_seam = std::abs(storey - std::nearbyint(storey)) * kStoreyDots;
  const bool on_side = std::abs(normal.y) < 0.7;
  const double albedo = on_side && from_seam < 3.5 ? 0.3 : 1.0;
  // Light fades a little toward the foot, as if the lamp hung above.
  const double height_light =
      0.75 + 0.25 * (point.y + kTowerHalfHeightDots) / (2 * kTowerHalfHeightDots);
  return albedo * height_light * (0.03 + 1.2 * diffuse) + 0.5 * glint;
}

}  // namespace

char shade_for(double brightness) {
  const double dots = clamp01(brightness) * kShadeDots.back();
  size_t best = 0;
  for (size_t i = 1; i < kShadeDots.size(); ++i)
    if (std::abs(kShadeDots[i] - dots) < std::abs(kShadeDots[best] - dots)) best = i;
  return kShadeRamp[best];
}

SpriteSheet render_bouncing_ball() {
  SpriteSheet sheet;
  for (int frame = 0; frame < kBallFrames; ++frame)
    sheet.push_back(
        shade_frame([frame](double x, double y) { return ball_frame_brightness(frame, x, y); }));
  return sheet;
}

SpriteSheet render_twisted_tower() {
  SpriteSheet sheet;
  for (int frame = 0; frame < kTowerFrames; ++frame) {
    const TowerPose pose = tower_pose(frame);
    sheet.push_back(
        shade_frame([&pose](double x, double y) { return tower_frame_brightness(pose, x, y); }));
  }
  return sheet;
}

std::string format_sheet(const SpriteSheet& sheet, std::string_view description) {
  std::string text;
  text += "# ";
  text += description;
  text += "\n# ";
  text += std::to_string(sheet.size());
  text += " frames of 20 x 20 characters, generated by make_sprites; do not edit.\n";
  for (size_t f = 0; f < sheet.size(); ++f) {
    text += "frame " + std::to_string(f) + "\n";
    for (const std::string& row : sheet[f]) text += "|" + row + "|\n";
  }
  return text;
}

std::optional<std::string> sheet_problem(const SpriteSheet& sheet, int expected_frames) {
  if (static_cast<int>(sheet.size()) != expected_frames)
    return "the sheet has " + std::to_string(sheet.size()) + " frames, not " +
           std::to_string(expected_frames);
  std::map<char, long> counts;
  for (size_t f = 0; f < sheet.size(); ++f) {
    for (const std::string& row : sheet[f]) {
      if (row.size() != static_cast<size_t>(kSpriteColumns))
        return "frame " + std::to_string(f) + " has a row of " + std::to_string(row.size()) +
               " characters";
      for (char c : row) {
        if (kShadeRamp.find(c) == std::string_view::npos)
          return "frame " + std::to_string(f) + " uses '" + std::string(1, c) +
                 "', which is not a shade";
        ++counts[c];
      }
    }
  }
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](auto a, auto b) { return a.second < b.second; });
  if (most->first != ' ') return std::string("'") + most->first + "' is more frequent than space";
  return std::nullopt;
}
