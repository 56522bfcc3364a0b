// The window: its shape and size, the picture it shows against the composed frame, the sound it
// plays, and the ways the show ends in it. The tests that need a display skip without one;
// CTest runs them under Xvfb (window_under_xvfb) with SDL's disk audio driver.
#include "host/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "frontend_fixture.h"
#include "host/png_writer.h"

namespace {

bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

TEST(WindowLayout, PictureKeeps4To3InAnyOutput) {
  struct Case {
    int width, height;
    PictureRect expected;
  };
  const Case cases[] = {
      {720, 540, {0, 0, 720, 540}},       {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
      {800, 1000, {0, 200, 800, 600}},     // tall: bars above and below
      {1366, 768, {171, 0, 1024, 768}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_rect(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

TEST(WindowLayout, FirstSizeIsScaledOrFitsTheScreen) {
  struct Case {
    int scale, screen_width, screen_height, width, height;
    bool as_asked;  // false: a scale too large, brought down to fit
  };
  const Case cases[] = {
      {0, 1920, 1080, 1280, 960, true},  // the default, on a 1080p screen
      {0, 2560, 1440, 1280, 960, true},
      {0, 1366, 768, 938, 704, true},  // a small laptop: as large as fits, still 4:3
      {1, 1920, 1080, 720, 540, true},
      {2, 2560, 1440, 1440, 1080, true},
      // Larger than the screen with its title bar: the largest 4:3 that fits, not the
      // 2160 x 1620 window that put its title bar off the screen.
      {2, 1920, 1080, 1354, 1016, false},
      {3, 1920, 1080, 1354, 1016, false},
      {3, 1280, 1024, 1216, 912, false},
      {8, 800, 600, 714, 536, false},
      {1, 400, 300, 357, 268, false},  // a tiny screen: never below half of scale 1
  };
  for (const Case& c : cases) {
    int width = 0;
    int height = 0;
    const bool as_asked =
        initial_window_size(c.scale, c.screen_width, c.screen_height, width, height);
    EXPECT_EQ(width, c.width) << "scale " << c.scale << " on " << c.screen_width;
    EXPECT_EQ(height, c.height) << "scale " << c.scale << " on " << c.screen_width;
    EXPECT_EQ(as_asked, c.as_asked) << "scale " << c.scale << " on " << c.screen_width;
  }
}

TEST(WindowLayout, NoDisplaySaysWhatSdlReportedAndWhatIsSet) {
  struct Case {
    std::vector<VideoDriverError> tried;
    const char* display;
    const char* wayland_display;
    std::string expected;
  };
  const std::vector<VideoDriverError> x11_and_wayland = {{"x11", "x11 not available"},
                                                         {"wayland", "wayland not available"}};
  const Case cases[] = {
      {x11_and_wayland, ":99", nullptr,
       "no display found (x11: x11 not available; wayland: wayland not available; DISPLAY is "
       ":99)"},
      {x11_and_wayland, nullptr, nullptr,
       "no display found (x11: x11 not available; wayland: wayland not available; DISPLAY and "
       "WAYLAND_DISPLAY are not set)"},
      {{{"wayland", "wayland not available"}},
       "",
       "wayland-1",
       "no display found (wayland: wayland not available; WAYLAND_DISPLAY is wayland-1)"},
      {{}, ":0\x1B[2J", "w", "no display found (DISPLAY is :0?[2J, WAYLAND_DISPLAY is w)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(no_display_reason(c.tried, c.display, c.wayland_display), c.expected);
  }
}

// Each window pixel must be one of the frame's dots near the same place (or, where the linear
// pass blends two rows or columns, a colour between them); most must be a dot exactly.
void expect_scaled_picture(const std::vector<uint8_t>& rgb, int width, int height,
                           const Frame& frame) {
  const PictureRect r = picture_rect(width, height);
  int outside = 0;
  int exact = 0;
  int first_bad_x = -1;
  int first_bad_y = -1;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const double source_y = (y - r.y + 0.5) * frame_height / r.height;
    for (int x = r.x; x < r.x + r.width; ++x) {
      const double source_x = (x - r.x + 0.5) * frame_width / r.width;
      const uint8_t* got = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      int low[3] = {255, 255, 255};
      int high[3] = {0, 0, 0};
      bool is_exact = false;
      // The dot under the pixel's centre and those within 3/4 of a dot of it.
      for (const double dy : {-0.75, 0.0, 0.75}) {
        for (const double dx : {-0.75, 0.0, 0.75}) {
          const int sy = static_cast<int>(source_y + dy);
          const int sx = static_cast<int>(source_x + dx);
          const int cy = std::clamp(sy, 0, frame_height - 1);
          const int cx = std::clamp(sx, 0, frame_width - 1);
          const Rgb c = frame.palette[frame.pixels[cy * frame_width + cx]];
          const int v[3] = {c.r, c.g, c.b};
          bool same = true;
          for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], v[k]);
            high[k] = std::max(high[k], v[k]);
            same = same && std::abs(got[k] - v[k]) <= 2;
          }
          is_exact = is_exact || same;
        }
      }
      bool between = true;
      for (int k = 0; k < 3; ++k)
        between = between && got[k] >= low[k] - 2 && got[k] <= high[k] + 2;
      if (!between && outside++ == 0) {
        first_bad_x = x;
        first_bad_y = y;
        ADD_FAILURE() << "got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                      << " where the dots around give " << low[0] << "-" << high[0] << "," << low[1]
                      << "-" << high[1] << "," << low[2] << "-" << high[2];
      }
      if (is_exact) ++exact;
    }
  }
  EXPECT_EQ(outside, 0) << "first wrong window pixel at " << first_bad_x << "," << first_bad_y;
  // Sharp: blending happens only along the dots' edges.
  EXPECT_GT(exact, r.width * r.height * 85 / 100);
}

TEST(Window, ShowsTheFrameScaledAndPlaysTheSpeaker) {
  if (!have_display()) GTEST_SKIP() << "no display (CTest runs this under Xvfb)";
  const std::filesystem::path folder = scratch_folder("window");
  const std::string disk_audio = (folder / "audio.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", disk_audio.c_str(), 1);

  for (const int scale : {1, 2}) {
    std::string error;
    LiveOptions options;
    options.scale = scale;
    std::unique_ptr<Window> host = Window::open(options, error);
    ASSERT_TRUE(host) << error;
    {
      Machine machine;
      show_test_page(machine);
      // Long enough for the picture to come through the delay that keeps it with the sound.
      machine.load_program([&machine] {
        machine.idle_until(machine.now() + 40 * units_per_frame);
        return 0;
      });
      host->play(machine);
      Frame expected;
      machine.compose_now(expected);
      const WindowPresenter::Capture shown = host->capture_window();
      ASSERT_TRUE(shown.read);
      const std::vector<uint8_t>& rgb = shown.rgb;
      const int width = shown.width;
      const int height = shown.height;
      EXPECT_EQ(width, 720 * scale);
      EXPECT_EQ(height, 540 * scale);
      expect_scaled_picture(rgb, width, height, expected);
      if (::testing::Test::HasFailure()) {
        std::string e;
        write_rgb_png((folder / ("window-" + std::to_string(scale) + ".png")).string(), width,
                      height, rgb, e);
        write_png((folder / "frame.png").string(), expected, e);
        return;  // the files stay for a look
      }
    }
    host.reset();
  }
  // The disk driver wrote what the device played: the tone, after the queue's silence.
  const std::string audio = read_text(disk_audio);
  ASSERT_GT(audio.size(), SpeakerSynth::sample_rate_hz);  // bytes: half a second of 16-bit
  const auto* samples = reinterpret_cast<const int16_t*>(audio.data());
  const size_t count = audio.size() / 2;
  // 48 samples a period at 48 kHz.
  EXPECT_NEAR(tone_hz(samples + count / 4, count / 2), 1000.0, 25.0);
  std::filesystem::remove_all(folder);
}

// The program in a window, ended by a key sent through the X server or by a signal.
TEST(Window, EveryWayOutEndsTheShowThroughTheIntro) {
  if (!have_display() || !have_tool("xdotool")) GTEST_SKIP() << "needs a display and xdotool";
  const std::filesystem::path folder = scratch_folder("window-end");
  struct Case {
    const char* name;
    std::string how;  // what ends it, once the window is there
  };
  const std::string find = "xdotool search --sync --onlyvisible --name '^vgaintro$'";
  const Case cases[] = {
      {"letter key", find + " windowfocus --sync key q"},
      {"function key", find + " windowfocus --sync key F1"},
      {"Ctrl+C as a key", find + " windowfocus --sync key ctrl+c"},
      {"SIGTERM", find + " >/dev/null && kill -TERM $pid"},
      {"SIGINT", find + " >/dev/null && kill -INT $pid"},
      // Paused, the keys are the host's, but a stop still stops.
      {"Ctrl+C while paused", find + " windowfocus --sync key Pause sleep 0.3 key ctrl+c"},
      {"SIGTERM while paused",
       find + " windowfocus --sync key Pause && sleep 0.3 && kill -TERM $pid"},
  };
  for (const Case& c : cases) {
    const std::string out = (folder / "out").string();
    const auto start = std::chrono::steady_clock::now();
    // Sound through the disk driver, into nothing: the ending is what is checked here.
    const std::string command = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " +
                                program_path() + " --window --scale 1 > " + out +
                                " 2>&1 & pid=$!; timeout 20 sh -c \"" + c.how +
                                "\" >/dev/null 2>&1; wait $pid";
    const int exit_code = shell("pid=; " + command);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(exit_code, 0) << c.name << ": " << read_text(out);
    EXPECT_NE(read_text(out).find("Please come again!"), std::string::npos) << c.name;
    EXPECT_LT(seconds, 20.0) << c.name << ": the show did not end early";
  }
  std::filesystem::remove_all(folder);
}

TEST(Window, AScaleLargerThanTheScreenIsFittedAndSaidSo) {
  if (!have_display() || !have_tool("xdotool")) GTEST_SKIP() << "needs a display and xdotool";
  const std::filesystem::path folder = scratch_folder("window-scale");
  const std::string err = (folder / "err").string();
  const std::string geometry = (folder / "geometry").string();
  // --scale 8 is 5760 x 4320: the window must stay on the screen, title bar and all.
  const int exit_code =
      shell("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " + program_path() +
            " --window --scale 8 > /dev/null 2> " + err +
            " & pid=$!; timeout 20 sh -c \"xdotool search --sync --onlyvisible --name '^vgaintro$' "
            "getwindowgeometry --shell > " +
            geometry + "\"; kill -TERM $pid; wait $pid");
  EXPECT_EQ(exit_code, 0);
  const std::string message = read_text(err);
  EXPECT_NE(message.find("vgaintro: --scale 8 (5760 x 4320) does not fit the usable screen"),
            std::string::npos)
      << message;
  const std::string shape = read_text(geometry);
  int x = -1, y = -1, width = 0, height = 0;
  std::sscanf(shape.substr(shape.find("X=")).c_str(), "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y,
              &width, &height);
  // On the tests' 1920 x 1200 screen.
  EXPECT_GE(x, 0) << shape;
  EXPECT_GE(y, 0) << shape;
  EXPECT_LE(x + width, 1920) << shape;
  EXPECT_LE(y + height, 1200) << shape;
  std::filesystem::remove_all(folder);
}

// A local X display number that no server holds (neither its socket nor its lock file is
// there), so that a test can name a display that is not there.
std::string absent_display() {
  for (int number = 97;; ++number) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) &&
        !std::filesystem::exists("/tmp/.X" + n + "-lock"))
      return ":" + n;
  }
}

TEST(WindowProgram, NoDisplayIsOneClearLine) {
  // No display variable, and one naming a display that is not there: SDL's own words, and the
  // variable as it is set.
  struct Case {
    std::string environment;
    std::string said;
  };
  const std::string absent = absent_display();
  const Case cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY", "DISPLAY and WAYLAND_DISPLAY are not set)"},
      {"env -u WAYLAND_DISPLAY DISPLAY=" + absent, "x11 not available; "},
      {"env -u WAYLAND_DISPLAY DISPLAY=" + absent, "DISPLAY is " + absent + ")"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path folder = scratch_folder("no-display");
    const std::string err = (folder / "err").string();
    // SDL's video drivers (libdbus) keep allocations to the end of the process, as for the
    // tests under Xvfb: LeakSanitizer would call them the program's.
    const int exit_code = shell(c.environment + " ASAN_OPTIONS=detect_leaks=0 " + program_path() +
                                " --window --mute > /dev/null 2> " + err);
    EXPECT_NE(exit_code, 0) << c.environment;
    const std::string message = read_text(err);
    EXPECT_EQ(message.rfind("vgaintro: no display found (", 0), 0u) << message;
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    std::filesystem::remove_all(folder);
  }
}

// The window's X server from outside: the window destroyed (as a window manager's close
// button may) ends the show as closing it does, with its outputs written; the connection cut
// (XKillClient) or the server gone is a failure that says so and leaves no file. Each case on a
// server of its own, which it may kill.
TEST(DisplayFromOutside, TheWindowDestroyedItsClientKilledOrItsServerGone) {
  if (!have_tool("Xvfb") || !have_tool("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  struct Case {
    const char* name;
    const char* how;  // with $w the window, $x the server
    int exit_code;
    const char* said;
    bool written;
  };
  const Case cases[] = {
      {"the window destroyed", "xdotool windowclose $w", 0, "", true},
      {"the client killed", "xdotool windowkill $w", 1,
       "vgaintro: the connection to the display was lost\n", false},
      {"the server gone", "kill $x", 1, "vgaintro: the connection to the display was lost\n",
       false},
  };
  for (const Case& c : cases) {
    const std::filesystem::path folder = scratch_folder("window-from-outside");
    const auto at = [&](const char* name) { return (folder / name).string(); };
    const std::string command =
        "exec 3> " + at("display") + "; Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 " +
        ">/dev/null 2>&1 & x=$!; until [ -s " + at("display") + " ]; do sleep 0.05; done; " +
        "export DISPLAY=:$(cat " + at("display") + "); ASAN_OPTIONS=detect_leaks=0 timeout 60 " +
        program_path() + " --window --mute --trace " + at("t.txt") + " --wav " + at("w.wav") +
        " > " + at("out") + " 2> " + at("err") + " & p=$!; " +
        "w=$(timeout 20 xdotool search --sync --onlyvisible --name '^vgaintro$' | head -1); " +
        "sleep 0.5; " + c.how + "; wait $p; rc=$?; kill $x 2>/dev/null; wait $x; exit $rc";
    EXPECT_EQ(shell(command), c.exit_code) << c.name << ": " << read_text(at("err"));
    EXPECT_EQ(read_text(at("err")), c.said) << c.name;
    EXPECT_EQ(read_text(at("out")).find("Please come again!") != std::string::npos, c.written)
        << c.name;
    for (const char* output : {"t.txt", "w.wav"}) {
      EXPECT_EQ(std::filesystem::exists(at(output)), c.written) << c.name << ": " << output;
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        c.written ? std::vector<std::string>{"display", "err", "out", "t.txt", "w.wav"}
                  : std::vector<std::string>{"display", "err", "out"};
    EXPECT_EQ(left, expected) << c.name << ": a temporary file was left";
    std::filesystem::remove_all(folder);
  }
}

}  // namespace

// Pause, step and seek in the window, with keys and the mouse sent through the X server. The
// pictures are the window's own shots (VGAINTRO_WINDOW_SHOT: the picture alone, without the
// paused line), compared with the same picture reached by playing straight through.
TEST(WindowPause, StepsSeeksAndGoesOnWhereItStood) {
  if (!have_display() || !have_tool("xdotool")) GTEST_SKIP() << "needs a display and xdotool";
  const std::filesystem::path folder = scratch_folder("window-pause");
  const std::string env = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null ";
  const std::string find =
      "W=\\$(xdotool search --sync --onlyvisible --name '^vgaintro$' | head -1); "
      "xdotool windowfocus --sync \\$W; ";
  const auto run = [&](const std::string& shot, const std::string& options,
                       const std::string& keys) {
    const std::string out = (folder / "out").string();
    const int exit_code =
        shell(env + "VGAINTRO_WINDOW_SHOT=" + shot + " " + program_path() + " --window --scale 1 " +
              options + " > " + out + " 2>&1 & pid=$!; timeout 30 sh -c \"" + find + keys +
              "\" >/dev/null 2>&1; wait $pid");
    EXPECT_EQ(exit_code, 0) << keys << ": " << read_text(out);
    EXPECT_NE(read_text(out).find("Please come again!"), std::string::npos) << keys;
  };
  const auto same_file = [](const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string x = read_text(a);
    return !x.empty() && x == read_text(b);
  };
  // Straight through: the pictures after passes 4 and 3930.
  run("4:" + (folder / "straight4.png").string(), "", "sleep 0.5; xdotool key --window \\$W q");
  run("3930:" + (folder / "straight3930.png").string(), "--start-at 3925",
      "sleep 0.5; xdotool key --window \\$W q");
  // Paused at once, back to the start, five passes on; a letter while paused is the host's.
  run("4:" + (folder / "stepped4.png").string(), "--start-at 2000",
      "xdotool key --window \\$W Pause; sleep 0.3; xdotool key --window \\$W Home a period Right "
      "Right Right Right; sleep 0.5; xdotool key --window \\$W space; sleep 0.3; "
      "xdotool key --window \\$W q");
  EXPECT_TRUE(same_file(folder / "straight4.png", folder / "stepped4.png"));
  // A click at the middle of the timeline (the window is 720 wide): pass 3931, which shows the
  // picture after pass 3930.
  run("3930:" + (folder / "clicked3930.png").string(), "--start-at 100",
      "xdotool key --window \\$W Pause; xdotool mousemove --window \\$W 360 300; sleep 0.2; "
      "xdotool mousemove --window \\$W 360 520 click 1; sleep 0.5; xdotool key --window \\$W "
      "Return; "
      "sleep 0.3; xdotool key --window \\$W q");
  EXPECT_TRUE(same_file(folder / "straight3930.png", folder / "clicked3930.png"));
  std::filesystem::remove_all(folder);
}

// While paused nothing moves: the window's picture stays as it is, and the show ends later by
// just the time it was paused.
TEST(WindowPause, TimeStandsStillWhilePaused) {
  if (!have_display() || !have_tool("xdotool") || !have_tool("ffmpeg")) {
    GTEST_SKIP() << "needs a display, xdotool and ffmpeg";
  }
  const std::filesystem::path folder = scratch_folder("window-still");
  const std::string grab =
      "ffmpeg -loglevel error -y -f x11grab -video_size 720x540 -i $DISPLAY+$(xdotool "
      "getwindowgeometry $W | sed -n 's/.*Position: \\([0-9]*\\),\\([0-9]*\\).*/\\1,\\2/p') "
      "-frames:v 1 -f rawvideo ";
  // 62 passes (0.9 s) before the show ends by itself, paused for 2 s of it.
  const auto start = std::chrono::steady_clock::now();
  std::ofstream(folder / "keys.sh")
      << "W=$(xdotool search --sync --onlyvisible --name '^vgaintro$' | head -1)\n"
      << "xdotool windowfocus --sync $W\nsleep 0.3\nxdotool key --window $W Pause\nsleep 0.5\n"
      << grab << (folder / "a.raw").string() << "\nsleep 1\n"
      << grab << (folder / "b.raw").string() << "\nsleep 0.5\n"
      << "xdotool key --window $W Pause\n";
  const std::string out = (folder / "out").string();
  const int exit_code =
      shell("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " + program_path() +
            " --window --scale 1 --start-at 7800 > " + out + " 2>&1 & pid=$!; timeout 30 sh " +
            (folder / "keys.sh").string() + " >/dev/null 2>&1; wait $pid");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(exit_code, 0) << read_text(out);
  // Above the timeline, which the pointer coming into the window shows for two seconds.
  const size_t above_timeline = size_t{540 - 44} * 720 * 4;
  const std::string a = read_text(folder / "a.raw").substr(0, above_timeline);
  EXPECT_EQ(a.size(), above_timeline);
  EXPECT_TRUE(a == read_text(folder / "b.raw").substr(0, above_timeline))
      << "the picture moved while paused";
  // 0.9 s of show and 2 s paused, and the window's start and end.
  EXPECT_GT(seconds, 2.8);
  EXPECT_LT(seconds, 5.0);
  std::filesystem::remove_all(folder);
}

// The sound through SDL's disk driver around a pause, and around a step back: it fades out to
// silence and back in from it, never a jump of the full swing in one sample (a click).
TEST(WindowPause, TheSoundFadesOutAndBackIn) {
  if (!have_display() || !have_tool("xdotool")) GTEST_SKIP() << "needs a display and xdotool";
  const std::filesystem::path folder = scratch_folder("window-fade");
  const std::string sound = (folder / "sound.raw").string();
  std::ofstream(folder / "keys.sh")
      << "W=$(xdotool search --sync --onlyvisible --name '^vgaintro$' | head -1)\n"
      << "xdotool windowfocus --sync $W\nsleep 1\nxdotool key --window $W Pause\nsleep 0.6\n"
      << "xdotool key --window $W Left Left Left\nsleep 0.4\nxdotool key --window $W Pause\n"
      << "sleep 1\nxdotool key --window $W q\n";
  // Pass 1400: the music plays.
  const int exit_code =
      shell("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + sound + " " + program_path() +
            " --window --scale 1 --start-at 1400 >/dev/null "
            "2>&1 & pid=$!; timeout 30 sh " +
            (folder / "keys.sh").string() + " >/dev/null 2>&1; wait $pid");
  EXPECT_EQ(exit_code, 0);
  const std::string bytes = read_text(sound);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  int loudest = 0;
  for (const int16_t s : samples) loudest = std::max(loudest, std::abs(int{s}));
  ASSERT_GT(loudest, 4000) << "no music heard";
  // The pause: the longest stretch of silence, at least half a second.
  size_t best_from = 0, best_to = 0;
  for (size_t i = 0; i < samples.size();) {
    size_t j = i;
    while (j < samples.size() && samples[j] == 0) ++j;
    if (j - i > best_to - best_from) best_from = i, best_to = j;
    i = j + 1;
  }
  ASSERT_GT(best_to - best_from, size_t{24000});
  ASSERT_GT(best_from, size_t{20});
  ASSERT_LT(best_to + 20, samples.size());
  // The last and first 20 samples (0.4 ms) next to the silence are a small part of the swing.
  for (size_t k = 1; k <= 20; ++k) {
    EXPECT_LT(std::abs(int{samples[best_from - k]}), loudest / 8) << "before the pause, " << k;
    EXPECT_LT(std::abs(int{samples[best_to + k - 1]}), loudest / 8) << "after it, " << k;
  }
  std::filesystem::remove_all(folder);
}
