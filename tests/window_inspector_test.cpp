// The inspector in the window (F12), under Xvfb like the window's other tests: the panel beside
// the picture, the marker at the split line, F12 kept from the program, the show going on.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "frontend_fixture.h"
#include "host/window.h"

namespace {

bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

void press_f12() {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = SDLK_F12;
  event.key.keysym.scancode = SDL_SCANCODE_F12;
  SDL_PushEvent(&event);
}

Rgb pixel(const WindowPresenter::Capture& c, int x, int y) {
  const uint8_t* p = &c.rgb[(static_cast<size_t>(y) * c.width + x) * 3];
  return {p[0], p[1], p[2]};
}

TEST(WindowLayout, PictureAndPanelShareTheOutputAtOneHeight) {
  struct Case {
    int width, height;
    PictureAndPanel expected;
  };
  const Case cases[] = {
      {1520, 540, {{0, 0, 720, 540}, {720, 0, 800, 540}}},        // the window grown by the panel
      {1920, 1080, {{0, 199, 909, 682}, {909, 199, 1010, 682}}},  // fullscreen: both shrink
      {3040, 2000, {{0, 460, 1440, 1080}, {1440, 460, 1600, 1080}}},
  };
  for (const Case& c : cases) {
    const PictureAndPanel got = picture_and_panel_rects(c.width, c.height, 800, 540);
    EXPECT_EQ(got.picture, c.expected.picture) << c.width << "x" << c.height;
    EXPECT_EQ(got.panel, c.expected.panel) << c.width << "x" << c.height;
  }
}

TEST(WindowInspector, F12ShowsThePanelAndTheSplitMarkerAndClosesThemAgain) {
  if (!have_display()) GTEST_SKIP() << "no display (CTest runs this under Xvfb)";
  LiveOptions options;
  options.scale = 1;
  options.mute = true;
  std::string error;
  const std::unique_ptr<Window> host = Window::open(options, error);
  ASSERT_TRUE(host) << error;
  constexpr int split_after = 200;  // line compare: the lower region begins at line 201

  for (const bool opening : {true, false}) {
    SCOPED_TRACE(opening ? "opening" : "closing");
    Machine machine;
    show_test_page(machine);
    machine.load_program([&machine] {
      // Line compare 200: its bit 8 (Overflow bit 4) and bit 9 (Maximum Scan Line bit 6) clear.
      for (const int index : {0x07, 0x09}) {
        machine.out_byte(0x3D4, static_cast<uint8_t>(index));
        const uint8_t value = machine.in_byte(0x3D5);
        machine.out_byte(0x3D5, static_cast<uint8_t>(value & (index == 0x07 ? ~0x10 : ~0x40)));
      }
      machine.out_word(0x3D4, 0x18 | split_after << 8);
      machine.idle_until(machine.now() + 5 * units_per_frame);
      press_f12();
      // Long enough for the frames made after F12 to come through the window's delay.
      machine.idle_until(machine.now() + 40 * units_per_frame);
      return 0;
    });
    host->play(machine);
    EXPECT_EQ(machine.keys_waiting(), 0u) << "F12 reached the program";
    const WindowPresenter::Capture shown = host->capture_window();
    ASSERT_TRUE(shown.read);
    if (!opening) {
      EXPECT_EQ(host->inspection(), nullptr);
      EXPECT_EQ(shown.width, 720);
      EXPECT_EQ(shown.height, 540);
      continue;
    }
    // The picture keeps its 720 x 540; the panel takes its own size beside it.
    ASSERT_NE(host->inspection(), nullptr);
    ASSERT_EQ(shown.width, 720 + inspector_panel_width);
    ASSERT_EQ(shown.height, 540);
    const InspectorSnapshot& inspection = *host->inspection();
    EXPECT_EQ(inspection.registers.line_compare(), split_after);
    const RgbaImage panel = draw_inspector_panel(inspection);
    int different = 0;
    for (int y = 0; y < panel.height; ++y) {
      for (int x = 0; x < panel.width; ++x) different += pixel(shown, 720 + x, y) != panel.at(x, y);
    }
    EXPECT_EQ(different, 0) << "the panel in the window is not the inspector's";
    // The marker across the picture where line 201 begins (201 * 540 / 400), and only there.
    const int marker_y = (split_after + 1) * 540 / 400;
    for (const int y : {marker_y - 2, marker_y, marker_y + 2}) {
      int marked = 0;
      for (int x = 0; x < 720; ++x) marked += pixel(shown, x, y) == split_marker_colour;
      EXPECT_EQ(marked, y == marker_y ? 720 : 0) << "line " << y;
    }
  }
}

TEST(WindowLayout, TheInspectorGrowsTheWindowOnlyAsFarAsTheScreenHasRoom) {
  struct Case {
    int width, height, room_width, added;
  };
  const Case cases[] = {
      {720, 540, 1920, 800},    // the panel at the picture's height
      {1280, 960, 1920, 576},   // the default window on a 1080p screen: up to its room
      {938, 704, 1024, 22},     // a small screen: the picture shrinks instead
      {1200, 704, 1024, 0},     // already wider than the room
      {1280, 960, 3840, 1422},  // a large screen: all of it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inspector_added_width(c.width, c.height, c.room_width), c.added)
        << c.width << "x" << c.height << " on " << c.room_width;
  }
}

// On a screen smaller than the window grown by the panel, the window stays on it: the program
// on a 1024 x 768 Xvfb of its own.
TEST(WindowInspector, F12OnASmallScreenKeepsTheWindowOnIt) {
  if (!have_tool("xvfb-run") || !have_tool("xdotool")) GTEST_SKIP() << "needs xvfb-run, xdotool";
  const std::filesystem::path folder = scratch_folder("window-inspector-small");
  const std::string geometry = (folder / "geometry").string();
  // SDL's video drivers keep allocations to the end of the process, as for the tests under
  // Xvfb: LeakSanitizer would call them the program's.
  std::ofstream(folder / "run.sh")
      << "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "
      << program_path() << " --window >/dev/null 2>&1 & pid=$!\n"
      << "W=$(xdotool search --sync --onlyvisible --name '^vgaintro$' | head -1)\n"
      << "xdotool windowfocus --sync $W key F12; sleep 1\n"
      << "xdotool getwindowgeometry --shell $W > " << geometry << "\n"
      << "kill -TERM $pid; wait $pid\n";
  const int exit_code =
      shell("timeout 30 xvfb-run -a -s '-screen 0 1024x768x24' sh " + (folder / "run.sh").string());
  EXPECT_EQ(exit_code, 0);
  const std::string shape = read_text(geometry);
  int x = -1, y = -1, width = 0, height = 0;
  ASSERT_NE(shape.find("X="), std::string::npos) << shape;
  std::sscanf(shape.substr(shape.find("X=")).c_str(), "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y,
              &width, &height);
  EXPECT_GT(width, 938) << "the panel did not widen the window: " << shape;
  EXPECT_GE(x, 0) << shape;
  EXPECT_LE(x + width, 1024) << shape;
  EXPECT_LE(y + height, 768) << shape;
  std::filesystem::remove_all(folder);
}

// The program: F12 opens the panel (the window grows) and closes it (the window shrinks back),
// and the show plays on until a key ends it.
TEST(WindowInspector, F12IsTheHostsAndTheShowGoesOn) {
  if (!have_display() || !have_tool("xdotool")) GTEST_SKIP() << "needs a display and xdotool";
  const std::filesystem::path folder = scratch_folder("window-inspector");
  const std::string out = (folder / "out").string();
  const std::string widths = (folder / "widths").string();
  const std::string window = "xdotool search --sync --onlyvisible --name '^vgaintro$'";
  const std::string width =
      "xdotool search --name '^vgaintro$' getwindowgeometry --shell | "
      "grep WIDTH >> " +
      widths;
  const std::string steps = window + " windowfocus --sync key F12 && sleep 1 && " + width + " && " +
                            window + " windowfocus --sync key F12 && sleep 1 && " + width +
                            " && kill -0 $pid && echo running >> " + widths + " && " + window +
                            " windowfocus --sync key q";
  const auto start = std::chrono::steady_clock::now();
  const int exit_code =
      shell("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " + program_path() +
            " --window --scale 1 > " + out + " 2>&1 & pid=$!; timeout 20 sh -c \"" + steps +
            "\" >/dev/null 2>&1; wait $pid");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(exit_code, 0) << read_text(out);
  EXPECT_EQ(read_text(widths),
            "WIDTH=" + std::to_string(720 + inspector_panel_width) + "\nWIDTH=720\nrunning\n");
  EXPECT_NE(read_text(out).find("Please come again!"), std::string::npos);
  EXPECT_LT(seconds, 20.0) << "the show did not end early";
  std::filesystem::remove_all(folder);
}

}  // namespace
