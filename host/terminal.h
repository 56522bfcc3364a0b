// The terminal player: the screen's 80 x 25 cells drawn with ANSI colours and code page 437 as
// Unicode, in real time, with the speaker's sound through the audio device when there is one.
//
// It draws the cell view of each retrace's frame (which text cell each screen cell shows, in the
// colours of that frame, blink already applied), and writes only the cells that changed since
// the last drawing, each run of them after a cursor move. When the terminal cannot keep up, frames
// are left out rather than queued, so the picture stays at the show's moment.
//
// The terminal is switched to raw input without echo, the alternate screen and a hidden cursor,
// and put back on every way out: the end of the show, a key, SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// or the output going away (EPIPE), and while the process is stopped (SIGTSTP); on SIGCONT it
// is taken back and the screen drawn anew. The program's text (the farewell) is written last.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cp437_text.h"
#include "host/live_options.h"
#include "host/overlay.h"
#include "host/run_loop.h"
#include "host/stop_signals.h"
#include "live/live_show.h"
#include "live/seeker.h"
#include "platform/machine.h"

enum class ColourMode { truecolor, xterm256, ansi16 };

// From the environment's COLORTERM and TERM: truecolor for "truecolor" or "24bit", 256 colours
// for a TERM naming them, else the 16 ANSI colours.
ColourMode colour_mode_for(const char* colorterm, const char* term);

// The nearest of xterm's 256 colours (its 6x6x6 cube and 24 greys) to an RGB colour.
int nearest_xterm256(Rgb colour);
// The nearest of the 16 ANSI colours (taken as the VGA's own 16) to an RGB colour, as a VGA
// colour number (0 black, 1 blue, ... 15 white).
int nearest_vga16(Rgb colour);

// What the terminal shows and how to change it. Pure: it only makes the bytes.
class TerminalCanvas {
 public:
  TerminalCanvas(ColourMode mode, int columns, int rows);

  // The terminal's size changed (or is first known): the next update draws everything.
  void resize(int columns, int rows);
  // The bytes that bring the terminal from the last update to `view`.
  std::string update(const CellView& view);

  // The paused line, reversed, on the terminal's bottom row when the screen leaves one free,
  // else over the screen's last visible row; an empty text takes it away (that row of the
  // screen is drawn again at the next update).
  std::string status_line(std::string_view text);

  // Where the 80 x 25 screen sits on the terminal, and how much of it is visible. A terminal
  // too small shows the top left part and says so on its last lines, wrapped to its width.
  int origin_column() const { return origin_column_; }
  int origin_row() const { return origin_row_; }
  int visible_columns() const { return visible_columns_; }
  int visible_rows() const { return visible_rows_; }

 private:
  struct Shown {
    uint8_t character = 0;
    uint32_t foreground = 0;  // the colour as the mode draws it
    uint32_t background = 0;
    bool operator==(const Shown&) const = default;
  };
  uint32_t colour_key(Rgb colour) const;
  void append_colours(std::string& out, uint32_t foreground, uint32_t background);
  // One cell at the cursor: its colours where they differ from the pen's (a blank glyph keeps
  // the pen's foreground, which it does not show) and its glyph.
  void append_cell(std::string& out, const Shown& cell);

  ColourMode mode_;
  int columns_ = 0;
  int rows_ = 0;
  int origin_column_ = 0;
  int origin_row_ = 0;
  int visible_columns_ = 0;
  int visible_rows_ = 0;
  bool redraw_all_ = true;
  bool status_shown_ = false;
  std::vector<std::string> notice_;  // said on the last lines of a terminal too small
  std::array<Shown, screen_cells> shown_{};
  std::optional<uint32_t> pen_foreground_;
  std::optional<uint32_t> pen_background_;
};

// Raw mode, the alternate screen and the hidden cursor, undone by restore() or destruction
// (and at exit, should the program leave another way). A stop by job control (SIGTSTP) puts the
// terminal back before the process stops, as a full-screen program does; take_back() takes it
// again when the process goes on.
class TerminalSession {
 public:
  static std::unique_ptr<TerminalSession> start(int output_fd, int input_fd, std::string& error);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  void restore();
  // The terminal as it was, leaving the session active: what restore() and a stop do, only with
  // write() and tcsetattr(), so that a signal handler can. `when` as for tcsetattr().
  void put_back(int when) const;
  // After the process was stopped: raw mode, the alternate screen and the hidden cursor again
  // (write() and tcsetattr() only, as above).
  void take_back() const;
  // Whether keys can be read (standard input is a terminal, now in raw mode).
  bool reads_keys() const { return input_raw_; }
  // The terminal's size now.
  void size(int& columns, int& rows) const;

 private:
  TerminalSession() = default;
  int output_fd_ = -1;
  int input_fd_ = -1;
  bool input_raw_ = false;
  bool active_ = false;
  struct termios saved_ {};
  struct termios raw_ {};
};

// What a key typed at a paused terminal asks for: the window's keys as the terminal sends them
// (the arrows with or without Shift, . and , Home and End, Space and Enter). The Pause key has
// no byte in most terminals: Ctrl+S, which stops a terminal's output, pauses and resumes.
// Ctrl+C stops the show, paused or not.
struct TerminalMove {
  enum Kind : uint8_t { pause_or_resume, by, to_first, to_last, stop };
  Kind kind;
  int32_t passes = 0;  // for by: how many (back when negative)
  bool operator==(const TerminalMove&) const = default;
};
inline constexpr char terminal_pause_key = 0x13;    // Ctrl+S
inline constexpr char terminal_suspend_key = 0x1A;  // Ctrl+Z: suspends, as in any terminal program
std::vector<TerminalMove> terminal_moves(std::string_view bytes);

class TerminalPlayer : public LiveFrontEnd {
 public:
  // Needs a terminal on standard output (and, for keys, on standard input). The sound goes to
  // `sound` (none: silent).
  static std::unique_ptr<TerminalPlayer> open(const LiveOptions& options,
                                              std::unique_ptr<SoundOut> sound, std::string& error);
  ~TerminalPlayer() override;
  TerminalPlayer(const TerminalPlayer&) = delete;
  TerminalPlayer& operator=(const TerminalPlayer&) = delete;

  // Plays the show on `machine` to its end; then lets the sound play out, puts the terminal
  // back and writes the program's text to standard output. The sound's synthesiser goes on from
  // `sound_from`.
  void play(Machine& machine, const SpeakerSynth& sound_from = SpeakerSynth(),
            Seeker* seeker = nullptr, const std::optional<SpeakerCone>& cone_from = std::nullopt);

  void draw(LiveShow& show, bool late) override;
  void take_input(LiveShow& show) override;
  void wait_for_input(LiveShow& show) override;
  void resume(LiveShow& show) override;

 private:
  TerminalPlayer(const LiveOptions& options, std::unique_ptr<SoundOut> sound);
  // Reads what was typed into pending_; Ctrl+Z suspends the process there and then.
  void read_keys();
  void draw_cells(const CellView& view);
  void show_status(const LiveShow& show);
  void apply(LiveShow& show, const TerminalMove& move);
  bool write_all(const std::string& bytes);

  int output_ = -1;  // the terminal, non-blocking (files/give_way.h)
  std::unique_ptr<TerminalSession> session_;
  TerminalCanvas canvas_;
  std::unique_ptr<SoundOut> sound_;
  LiveOptions options_;
  std::string pending_;  // bytes typed, not yet given to the show
  std::string status_;   // the status line on the terminal now
  bool output_broken_ = false;
};
