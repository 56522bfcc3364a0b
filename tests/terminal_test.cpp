// The terminal player: colours, glyphs and the bytes it writes, drawn by a real terminal (tmux),
// and the program in a tmux pane: its picture, the keys that end it, the terminal put back.
#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "app/loader.h"
#include "frontend_fixture.h"
#include "host/show_script.h"
#include "live/replay.h"
#include "machine_fixture.h"
#include "platform/composer.h"

namespace {

// The VGA's default palette, as the machine's DAC gives it.
constexpr Rgb vga[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                         {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                         {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                         {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

CellView blank_view() {
  CellView view;
  std::copy(std::begin(vga), std::end(vga), view.palette.begin());
  for (ScreenCell& c : view.cells) c = {0x20, 7, 0};
  return view;
}

TEST(TerminalColours, ModeFromTheEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColourMode expected;
  };
  const Case cases[] = {
      {"truecolor", "xterm", ColourMode::truecolor},
      {"24bit", "screen", ColourMode::truecolor},
      {nullptr, "xterm-256color", ColourMode::xterm256},
      {"", "tmux-256color", ColourMode::xterm256},
      {nullptr, "xterm", ColourMode::ansi16},
      {nullptr, "linux", ColourMode::ansi16},
      {nullptr, nullptr, ColourMode::ansi16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colour_mode_for(c.colorterm, c.term), c.expected)
        << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
  }
}

TEST(TerminalColours, NearestColoursOfThePalette) {
  // The cube levels nearest to 00h, 55h, AAh, FFh are 0, 95, 175, 255; greys go to the ramp.
  const int expected_256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                240, 63, 83, 87, 203, 207, 227, 231};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(nearest_xterm256(vga[i]), expected_256[i]) << "colour " << i;
    EXPECT_EQ(nearest_vga16(vga[i]), i) << "colour " << i;
  }
  EXPECT_EQ(nearest_vga16({20, 10, 180}), 1);         // near blue
  EXPECT_EQ(nearest_xterm256({118, 118, 118}), 243);  // a grey of the ramp
}

TEST(TerminalColours, SgrOfEachModeWithAnsiRedAndBlueSwapped) {
  struct Case {
    ColourMode mode;
    uint8_t foreground, background;
    std::string expected;
  };
  const Case cases[] = {
      {ColourMode::ansi16, 1, 4, "\x1B[34;41m"},    // VGA blue on VGA red
      {ColourMode::ansi16, 14, 6, "\x1B[93;43m"},   // yellow on brown
      {ColourMode::ansi16, 9, 12, "\x1B[94;101m"},  // bright: 90-97, 100-107
      {ColourMode::xterm256, 1, 6, "\x1B[38;5;19;48;5;130m"},
      {ColourMode::truecolor, 6, 1, "\x1B[38;2;170;85;0;48;2;0;0;170m"},
  };
  for (const Case& c : cases) {
    TerminalCanvas canvas(c.mode, 80, 25);
    CellView view = blank_view();
    canvas.update(view);
    view.cells[0] = {'A', c.foreground, c.background};
    EXPECT_EQ(canvas.update(view), "\x1B[1;1H" + c.expected + "A") << int(c.foreground);
  }
}

TEST(TerminalGlyphs, CodePage437AsUnicode) {
  const std::pair<uint8_t, std::string> cases[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x03, "\u2665"}, {0x0D, "\u266A"}, {0x1B, "\u2190"},
      {0x41, "A"},      {0x7F, "\u2302"}, {0x82, "\u00E9"}, {0xB0, "\u2591"}, {0xC9, "\u2554"},
      {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xFF, " "},
  };
  for (const auto& [character, expected] : cases) {
    EXPECT_EQ(glyph_utf8(character), expected) << int(character);
  }
}

TEST(TerminalCanvas, WritesOnlyTheCellsThatChanged) {
  TerminalCanvas canvas(ColourMode::truecolor, 80, 25);
  CellView view = blank_view();
  const std::string first = canvas.update(view);
  EXPECT_EQ(first.rfind("\x1B[0m\x1B[2J", 0), 0u);
  // Every row is placed with its own cursor move.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_NE(first.find("\x1B[" + std::to_string(row) + ";1H"), std::string::npos) << row;
  }
  EXPECT_EQ(canvas.update(view), "");
  // Changes on one row, one on another; a blank cell's foreground alone changes nothing. The
  // three unchanged blanks between y and z are written again (3 bytes, where moving over them
  // takes 4); the ten cells before w are moved over.
  view.cells[5] = {'x', 7, 0};
  view.cells[6] = {'y', 7, 0};
  view.cells[10] = {'z', 7, 0};
  view.cells[21] = {'w', 7, 0};
  view.cells[80 * 24 + 79] = {'!', 15, 0};
  view.cells[100].foreground = 3;
  EXPECT_EQ(canvas.update(view),
            "\x1B[1;6H\x1B[38;2;170;170;170mxy   z\x1B[10Cw\x1B[25;80H\x1B[38;2;255;255;255m!");
  // A blank written between two words keeps the pen's foreground: no colour is said for it.
  view.cells[20] = {'a', 7, 0};
  view.cells[22] = {'b', 7, 0};
  view.cells[21] = {' ', 7, 0};
  EXPECT_EQ(canvas.update(view), "\x1B[1;21H\x1B[38;2;170;170;170ma b");
  // A palette change reaches the cells drawn in that colour only.
  view.palette[15] = {255, 0, 0};
  EXPECT_EQ(canvas.update(view), "\x1B[25;80H\x1B[38;2;255;0;0m!");
}

TEST(TerminalCanvas, LargerTerminalCentresSmallerOneClipsAndSaysSo) {
  TerminalCanvas canvas(ColourMode::ansi16, 100, 30);
  EXPECT_EQ(canvas.origin_column(), 10);
  EXPECT_EQ(canvas.origin_row(), 2);
  EXPECT_EQ(canvas.visible_columns(), 80);
  EXPECT_EQ(canvas.visible_rows(), 25);
  canvas.resize(60, 20);
  EXPECT_EQ(canvas.origin_column(), 0);
  EXPECT_EQ(canvas.visible_columns(), 60);
  EXPECT_EQ(canvas.visible_rows(), 19);
  const std::string bytes = canvas.update(blank_view());
  EXPECT_NE(bytes.find("\x1B[20;1Hvgaintro needs 80x25 (this is 60x20)"), std::string::npos);
  EXPECT_EQ(bytes.find(";61H"), std::string::npos);         // nothing past the last column
  EXPECT_EQ(bytes.find("\x1B[20;1H "), std::string::npos);  // the message's line is its own
}

TEST(TerminalCanvas, TheSmallTerminalNoticeIsWholeAtAnyWidth) {
  // The notice's lines, as a terminal of each width shows them: never cut, one line down to 40
  // columns (a phone's terminal), wrapped below that.
  struct Case {
    int columns, rows;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {79, 25, {"vgaintro needs 80x25 (this is 79x25)"}},
      {40, 12, {"vgaintro needs 80x25 (this is 40x12)"}},
      {100, 24, {"vgaintro needs 80x25 (this is 100x24)"}},
      {20, 10, {"vgaintro needs 80x25", "(this is 20x10)"}},
      {12, 10, {"vgaintro", "needs 80x25", "(this is", "12x10)"}},
      {6, 10, {"vgaint", "ro", "needs", "80x25", "(this", "is", "6x10)"}},
  };
  for (const Case& c : cases) {
    TerminalCanvas canvas(ColourMode::ansi16, c.columns, c.rows);
    const std::string bytes = canvas.update(blank_view());
    const int first = c.rows - static_cast<int>(c.lines.size());
    EXPECT_EQ(canvas.visible_rows(), std::min(first, 25)) << c.columns << "x" << c.rows;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const std::string at = "\x1B[" + std::to_string(first + 1 + static_cast<int>(i)) + ";1H";
      EXPECT_NE(bytes.find(at + c.lines[i]), std::string::npos)
          << c.columns << "x" << c.rows << ": line " << i << " '" << c.lines[i] << "'";
    }
  }
}

// --- under tmux ---

struct Tmux {
  // A server of its own for each use: a server being killed must not take the next session.
  static inline int servers = 0;
  std::string socket =
      "vgaintro-test-" + std::to_string(getpid()) + "-" + std::to_string(servers++);
  std::string run(const std::string& arguments) const {
    return shell_output("tmux -L " + socket + " " + arguments + " 2>/dev/null");
  }
  ~Tmux() { shell("tmux -L " + socket + " kill-server >/dev/null 2>&1"); }
  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    std::stringstream s(run("capture-pane -p -t t"));
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
  }
};

std::string without_trailing_spaces(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

// The text of a cell view's rows, as the player draws it.
std::vector<std::string> text_rows(const CellView& view) {
  std::vector<std::string> rows;
  for (int row = 0; row < screen_rows; ++row) {
    std::string line;
    for (int column = 0; column < screen_columns; ++column) {
      line += glyph_utf8(view.cells[row * screen_columns + column].character);
    }
    rows.push_back(without_trailing_spaces(line));
  }
  return rows;
}

TEST(TerminalUnderTmux, ATerminalShowsWhatTheCanvasDrew) {
  if (!have_tool("tmux")) GTEST_SKIP() << "needs tmux";
  const std::filesystem::path folder = scratch_folder("canvas");
  CellView view = blank_view();
  for (int cell = 0; cell < 80 * 25; ++cell) {
    view.cells[cell] = {static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell % 16),
                        static_cast<uint8_t>((cell / 80) % 8)};
  }
  TerminalCanvas canvas(ColourMode::truecolor, 80, 25);
  std::string bytes = canvas.update(blank_view());
  bytes += canvas.update(view);
  std::ofstream(folder / "screen") << bytes;
  Tmux tmux;
  tmux.run("new-session -d -s t -x 80 -y 25 \"cat '" + (folder / "screen").string() +
           "'; sleep 60\"");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<std::string> rows = tmux.rows();
  const std::vector<std::string> expected = text_rows(view);
  ASSERT_GE(rows.size(), 25u);
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(without_trailing_spaces(rows[row]), expected[row]) << "row " << row;
  }
  // The colours as the terminal holds them: cell 81 (row 1) is colour 1 on colour 1.
  const std::string styled = tmux.run("capture-pane -p -e -t t -S 1 -E 1");
  EXPECT_NE(styled.find("38;2;0;0;170"), std::string::npos) << styled.substr(0, 200);
  std::filesystem::remove_all(folder);
}

// The cell view right after each pass up to `last` (views[p]: right after pass p), noted at the
// status checks.
std::vector<std::vector<std::string>> views_up_to(int32_t last) {
  std::vector<std::vector<std::string>> views;
  Machine machine;
  const StatusChecks checks(machine, [&](Machine& m, int32_t pass) {
    if (pass >= 1) views.push_back(text_rows(m.cells_now()));
    if (pass == last) m.push_key(' ');
  });
  run_intro(machine);
  return views;
}

// Starts the program in a pane and waits until it runs; the pane's shell reports the exit code
// and the terminal's settings afterwards.
std::string start_in_pane(const Tmux& tmux, const std::filesystem::path& folder,
                          const std::string& options) {
  const std::string after = "echo $? > '" + (folder / "rc").string() + "'; stty -a > '" +
                            (folder / "stty").string() + "'; sleep 60";
  tmux.run("new-session -d -s t -x 80 -y 25 \"" + program_path() + " --terminal --mute " + options +
           "; " + after + "\"");
  std::string pid;
  for (int i = 0; i < 250 && pid.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string shell_pid = trimmed(tmux.run("display -p -t t '#{pane_pid}'"));
    if (!shell_pid.empty()) pid = trimmed(shell_output("pgrep -P " + shell_pid + " -x vgaintro"));
  }
  return pid;
}

TEST(TerminalUnderTmux, TheShowInAPaneIsTheMachinesCells) {
  if (!have_tool("tmux")) GTEST_SKIP() << "needs tmux";
  const std::filesystem::path folder = scratch_folder("pane");
  // What the screen holds after each of the first 400 passes.
  const std::vector<std::vector<std::string>> views = views_up_to(400);
  Tmux tmux;
  ASSERT_FALSE(start_in_pane(tmux, folder, "").empty());
  const auto started = std::chrono::steady_clock::now();
  // About 2 s in: the logo scene, around pass 140.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(trimmed(tmux.run("display -p -t t '#{alternate_on}'")), "1");
  std::vector<std::string> rows = tmux.rows();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  rows.resize(25);
  for (std::string& r : rows) r = without_trailing_spaces(r);
  // The screen of a pass as far on as the time played: within 30 passes (0.4 s) of it, so that a
  // show standing still, or running twice as fast, fails.
  const int expected = static_cast<int>(seconds * 70.086);
  int matching_pass = -1;
  for (int p = std::max(0, expected - 30); p <= expected + 30 && matching_pass < 0; ++p) {
    if (views[static_cast<size_t>(p)] == rows) matching_pass = p;
  }
  EXPECT_GE(matching_pass, 0) << "the pane shows no screen of passes " << expected - 30 << " to "
                              << expected + 30 << ":\n"
                              << [&] {
                                   std::string s;
                                   for (const std::string& r : rows) s += r + "\n";
                                   return s;
                                 }();
  // Something is on the screen at that point of the show.
  size_t printed = 0;
  for (const std::string& r : rows) printed += r.size();
  EXPECT_GT(printed, 50u);
  tmux.run("send-keys -t t q");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::filesystem::remove_all(folder);
}

TEST(TerminalUnderTmux, EveryWayOutPutsTheTerminalBack) {
  if (!have_tool("tmux")) GTEST_SKIP() << "needs tmux";
  struct Case {
    const char* name;
    std::string how;      // tmux arguments, or kill -SIGNAL with the program's pid
    bool paused = false;  // paused first (Ctrl+S): a stop stops all the same
  };
  const Case cases[] = {
      {"a key", "send-keys -t t q"},
      {"Escape", "send-keys -t t Escape"},
      {"an arrow key", "send-keys -t t Up"},
      {"Ctrl+C, a key in raw mode", "send-keys -t t C-c"},
      {"SIGTERM", "TERM"},
      {"SIGINT", "INT"},
      {"SIGHUP", "HUP"},
      {"SIGQUIT", "QUIT"},
      {"Ctrl+C while paused", "send-keys -t t C-c", true},
      {"SIGTERM while paused", "TERM", true},
      {"SIGHUP while paused", "HUP", true},
  };
  for (const Case& c : cases) {
    const std::filesystem::path folder = scratch_folder("way-out");
    Tmux tmux;
    const std::string pid = start_in_pane(tmux, folder, "");
    ASSERT_FALSE(pid.empty()) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (c.paused) {
      tmux.run("send-keys -t t C-s");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (c.how.find(' ') == std::string::npos) {
      shell("kill -" + c.how + " " + pid);
    } else {
      tmux.run(c.how);
    }
    std::string rc;
    for (int i = 0; i < 200 && rc.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      rc = read_text(folder / "stty").empty() ? "" : read_text(folder / "rc");
    }
    EXPECT_EQ(rc, "0\n") << c.name;
    std::string stty = read_text(folder / "stty");
    std::replace(stty.begin(), stty.end(), '\n', ' ');
    // Echo, line editing and the keyboard's signals are back; the normal screen is shown.
    for (const char* setting : {" echo ", " icanon ", " isig ", " icrnl "}) {
      EXPECT_NE((" " + stty + " ").find(setting), std::string::npos)
          << c.name << ": " << setting << " not restored";
    }
    EXPECT_EQ(trimmed(tmux.run("display -p -t t '#{alternate_on}'")), "0") << c.name;
    EXPECT_EQ(trimmed(tmux.run("display -p -t t '#{cursor_flag}'")), "1") << c.name;
    bool farewell = false;
    for (const std::string& row : tmux.rows()) farewell = farewell || row == "Please come again!";
    EXPECT_TRUE(farewell) << c.name;
    std::filesystem::remove_all(folder);
  }
}

TEST(TerminalUnderTmux, AStopPutsTheTerminalBackAndContinueTakesItAgain) {
  if (!have_tool("tmux")) GTEST_SKIP() << "needs tmux";
  struct Case {
    const char* name;
    std::string stop;     // a kill, to PID or to the job's process group PGID
    std::string go_on;    // a kill, or keys typed into the job's shell
    bool shell_saw_stop;  // the job's shell took the terminal meanwhile
  };
  const Case cases[] = {
      {"kill -TSTP and -CONT from another shell", "kill -TSTP PID", "kill -CONT PID", false},
      {"the job stopped, then fg in its shell", "kill -TSTP -PGID", "fg", true},
      {"Ctrl+Z, then fg in its shell", "C-z", "fg", true},
  };
  for (const Case& c : cases) {
    const std::filesystem::path folder = scratch_folder("stop");
    Tmux tmux;
    // An interactive shell with job control, in which the program runs as a foreground job.
    tmux.run("new-session -d -s t -x 80 -y 25 'bash --norc --noprofile -i'");
    tmux.run("send-keys -t t -l \"(" + program_path() + " --terminal --mute; echo \\$? > '" +
             (folder / "rc").string() + "'; stty -a > '" + (folder / "stty").string() + "')\"");
    tmux.run("send-keys -t t Enter");
    const std::string session = trimmed(tmux.run("display -p -t t '#{pane_pid}'"));
    std::string pid;
    for (int i = 0; i < 250 && pid.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pid = trimmed(shell_output("pgrep -s " + session + " -x vgaintro"));
    }
    ASSERT_FALSE(pid.empty()) << c.name;
    std::string pgid = trimmed(shell_output("ps -o pgid= -p " + pid));
    pgid.erase(0, pgid.find_first_not_of(' '));
    const auto command = [&](std::string text) {
      const auto replace = [&](const std::string& name, const std::string& value) {
        if (const size_t at = text.find(name); at != std::string::npos) {
          text.replace(at, name.size(), value);
        }
      };
      replace("PGID", pgid);
      replace("PID", pid);
      return text;
    };
    const std::string pane_tty = trimmed(tmux.run("display -p -t t '#{pane_tty}'"));
    const auto settings = [&] {
      std::string stty(1, ' ');
      stty += shell_output("stty -a < " + pane_tty);
      stty += ' ';
      std::replace(stty.begin(), stty.end(), '\n', ' ');
      return stty;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Stopped: the shell's screen, a visible cursor and the line settings.
    if (c.stop.starts_with("kill")) {
      shell(command(c.stop));
    } else {
      tmux.run("send-keys -t t " + c.stop);
    }
    // On a busy machine tmux may take a while to show what was written: a second at most.
    const auto shows = [&](const char* flag, const char* value) {
      for (int i = 0; i < 50; ++i) {
        if (trimmed(tmux.run(std::string("display -p -t t '#{") + flag + "}'")) == value) {
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return false;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(trimmed(shell_output("ps -o state= -p " + pid)), "T") << c.name;
    EXPECT_TRUE(shows("alternate_on", "0")) << c.name;
    EXPECT_TRUE(shows("cursor_flag", "1")) << c.name;
    if (!c.shell_saw_stop) {
      for (const char* setting : {" echo ", " icanon ", " isig "}) {
        EXPECT_NE(settings().find(setting), std::string::npos) << c.name << ": " << setting;
      }
    }
    // Going on: raw again, the show's screen drawn whole, and a key (no Enter) ends it.
    if (c.go_on.starts_with("kill")) {
      shell(command(c.go_on));
    } else {
      tmux.run("send-keys -t t " + c.go_on + " Enter");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(shows("alternate_on", "1")) << c.name;
    EXPECT_TRUE(shows("cursor_flag", "0")) << c.name;
    for (const char* setting : {" -echo ", " -icanon ", " -isig "}) {
      EXPECT_NE(settings().find(setting), std::string::npos) << c.name << ": " << setting;
    }
    size_t printed = 0;
    for (const std::string& r : tmux.rows()) printed += without_trailing_spaces(r).size();
    EXPECT_GT(printed, 50u) << c.name;
    tmux.run("send-keys -t t q");
    std::string rc;
    for (int i = 0; i < 200 && rc.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      rc = read_text(folder / "stty").empty() ? "" : read_text(folder / "rc");
    }
    EXPECT_EQ(rc, "0\n") << c.name;
    std::filesystem::remove_all(folder);
  }
}

// --- on a slow link ---

struct PtyRun {
  double seconds = 0;
  size_t bytes = 0;
  int exit_code = -1;
};

// The program in an 80 x 25 pseudo-terminal whose other side reads `bytes_per_second` (0: all
// that comes, at once), as over a slow ssh link: how long the run took and how much it wrote.
PtyRun run_in_pty(const std::vector<std::string>& options, size_t bytes_per_second) {
  struct winsize size {};
  size.ws_col = 80;
  size.ws_row = 25;
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    // An xterm, whatever the tests were started from (a CI job's TERM may be dumb or unset).
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    std::vector<std::string> words = {program_path(), "--terminal", "--mute"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  PtyRun run;
  if (pid < 0) return run;
  // A read of at most a slice every 20 ms keeps the rate even.
  constexpr auto slice = std::chrono::milliseconds(20);
  const size_t slice_bytes = bytes_per_second == 0 ? 65536 : bytes_per_second / 50;
  std::vector<char> buffer(slice_bytes);
  auto next_read = start;
  for (;;) {
    if (bytes_per_second != 0) {
      std::this_thread::sleep_until(next_read);
      next_read += slice;
    } else {
      struct pollfd p {
        master, POLLIN, 0
      };
      poll(&p, 1, 1000);
    }
    const ssize_t n = read(master, buffer.data(), buffer.size());
    if (n > 0) run.bytes += static_cast<size_t>(n);
    // The program has ended once its last bytes fit in the pseudo-terminal's buffer (a second
    // or two of the link): the rest is read after.
    int status = 0;
    if (run.exit_code < 0 && waitpid(pid, &status, WNOHANG) == pid) {
      run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) break;  // EIO: the program has closed its side
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
      kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  if (run.exit_code < 0 && waitpid(pid, &status, 0) == pid) {
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  close(master);
  return run;
}

// A terminal that only prints lines, or that says nothing of itself, gets one clear line and
// exit status 1, and not one control sequence: as other full-screen programs refuse it.
TEST(TerminalRefusal, ADumbOrUnnamedTerminal) {
  for (const char* term : {"dumb", ""}) {
    struct winsize size {};
    size.ws_col = 80;
    size.ws_row = 25;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (*term != 0) {
        setenv("TERM", term, 1);
      } else {
        unsetenv("TERM");
      }
      std::string program = program_path();
      char terminal[] = "--terminal", mute[] = "--mute";
      char* argv[] = {program.data(), terminal, mute, nullptr};
      execv(argv[0], argv);
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string shown;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) shown.append(buffer, static_cast<size_t>(n));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EIO: the program has closed its side
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << term;
    const std::string why = *term != 0 ? "dumb" : "not set";
    EXPECT_EQ(shown,
              "vgaintro: the terminal player needs a terminal that moves the cursor and shows "
              "colours, and TERM is " +
                  why + " (try --window, --headless or --record)\r\n")
        << term;
  }
}

// The bytes the player writes for every frame of a show from `start_at` ended by a key at
// `pass`, when the terminal takes them all.
size_t bytes_at_full_speed(ColourMode mode, int32_t start_at, int32_t pass) {
  Machine machine;
  load_intro(machine);
  replay_unheard(machine, start_at);
  const ShowScript script(machine, {}, pass);
  TerminalCanvas canvas(mode, 80, 25);
  size_t bytes = 0;
  const FrameWatch frames(machine, false,
                          [&](const RetraceFrame& f) { bytes += canvas.update(f.cells()).size(); });
  run_flat_out(machine);
  return bytes;
}

TEST(TerminalOnASlowLink, LeavesFramesOutAndKeepsTheShowsLength) {
  // From the fx scene's first pass to pass 3000: 24.8 s of the scroller, which in truecolor
  // needs about 12 KB/s. Read at 4 KB/s, the show still lasts as long, and the link carries
  // well under two thirds of the bytes: frames were left out, not slowed down. The program's
  // own start and end (a show ended at its first pass) come on top of the show's length.
  const PtyRun start_and_end = run_in_pty({"--start-at", "1261", "--key-at", "1261"}, 0);
  const PtyRun slow = run_in_pty({"--start-at", "1261", "--key-at", "3000"}, 4000);
  EXPECT_EQ(slow.exit_code, 0);
  // The program's last bytes wait behind what the pseudo-terminal holds (about 20 KB, 5 s of
  // this link): that much more is allowed, besides a few percent.
  const double show_seconds = (3000 - 1261) / 70.086;
  const double seconds = slow.seconds - start_and_end.seconds;
  EXPECT_GT(seconds, show_seconds * 0.97);
  EXPECT_LT(seconds, show_seconds * 1.03 + 20000.0 / 4000);
  const size_t all = bytes_at_full_speed(ColourMode::truecolor, 1261, 3000);
  EXPECT_LT(slow.bytes, all * 6 / 10) << "of " << all;
}

}  // namespace

TEST(TerminalMoves, TheWindowsKeysAsATerminalSendsThem) {
  using M = TerminalMove;
  struct Case {
    std::string bytes;
    std::vector<TerminalMove> moves;
  };
  const Case cases[] = {
      {"\x1B[C\x1BOD.,", {{M::by, 1}, {M::by, -1}, {M::by, 1}, {M::by, -1}}},
      {"\x1B[1;2C\x1B[1;2D><", {{M::by, 70}, {M::by, -70}, {M::by, 70}, {M::by, -70}}},
      {"\x1B[H\x1B[1~\x1B[F\x1B[4~", {{M::to_first}, {M::to_first}, {M::to_last}, {M::to_last}}},
      {" \r\x13", {{M::pause_or_resume}, {M::pause_or_resume}, {M::pause_or_resume}}},
      // Letters, other keys' sequences and a sequence cut short do nothing, whole.
      {"q\x1B[15~a\x1B[A\x1B[", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_moves(c.bytes), c.moves) << c.bytes.size();
}

TEST(TerminalUnderTmux, PauseStepsAndThePausedLine) {
  if (!have_tool("tmux")) GTEST_SKIP() << "needs tmux";
  const std::filesystem::path folder = scratch_folder("pane-pause");
  const std::vector<std::vector<std::string>> views = views_up_to(40);
  Tmux tmux;
  ASSERT_FALSE(start_in_pane(tmux, folder, "--start-at 2000").empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto screen_and_line = [&] {
    std::vector<std::string> rows = tmux.rows();
    rows.resize(25);
    for (std::string& r : rows) r = without_trailing_spaces(r);
    const std::string line = rows[24];
    rows.resize(24);
    return std::pair{rows, line};
  };
  const auto expected_screen = [&](int32_t position) {
    std::vector<std::string> rows = views[static_cast<size_t>(position - 1)];
    rows.resize(24);
    return rows;
  };
  // Paused, back to the start and on to pass 20; a letter while paused is the host's.
  tmux.run("send-keys -t t C-s Home q . . . . . . . . . . . . . . . . . . . .");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto [rows, line] = screen_and_line();
  EXPECT_EQ(line, "paused, pass 20");
  EXPECT_EQ(rows, expected_screen(20));
  tmux.run("send-keys -t t Left");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::tie(rows, line) = screen_and_line();
  EXPECT_EQ(line, "paused, pass 19");
  EXPECT_EQ(rows, expected_screen(19));
  // Still for half a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(screen_and_line().second, "paused, pass 19");
  // Resumed, the show goes on and a key ends it.
  tmux.run("send-keys -t t Space");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(screen_and_line().second.find("paused"), std::string::npos);
  tmux.run("send-keys -t t q");
  std::string rc;
  for (int i = 0; i < 200 && rc.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rc = trimmed(read_text(folder / "rc"));
  }
  EXPECT_EQ(rc, "0");
  std::filesystem::remove_all(folder);
}
