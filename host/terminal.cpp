#include "host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/key_map.h"
#include "host/replay.h"
#include "host/standard_output.h"
#include "platform/composer.h"
#include "platform/font.h"

namespace {

// ANSI numbers its colours red = 1, blue = 4; the VGA blue = 1, red = 4.
constexpr int ansi_for_vga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA's default 16 colours, which the ANSI colours stand for.
constexpr Rgb vga_colours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

int distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

uint32_t pack(Rgb c) {
  return static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b;
}

bool blank_glyph(uint8_t c) {
  return c == 0x00 || c == 0x20 || c == 0xFF;
}

void append_number(std::string& out, unsigned value) {
  out += std::to_string(value);
}

void append_cursor_move(std::string& out, int row, int column) {
  out += "\x1B[";
  append_number(out, static_cast<unsigned>(row + 1));
  out += ';';
  append_number(out, static_cast<unsigned>(column + 1));
  out += 'H';
}

// The alternate screen, the cursor hidden, no wrapping at the right edge; and back.
constexpr std::string_view enter_screen = "\x1B[?1049h\x1B[?25l\x1B[?7l\x1B[0m\x1B[2J";
constexpr std::string_view leave_screen = "\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";

// `text` in lines of at most `width` characters, broken at spaces where it can be.
std::vector<std::string> wrapped(const std::string& text, int width) {
  std::vector<std::string> lines;
  const size_t room = static_cast<size_t>(std::max(1, width));
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > room) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    // A word longer than a line is cut where the line ends.
    while (line.size() > room) {
      lines.push_back(line.substr(0, room));
      line.erase(0, room);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The terminal changed size: noted by the signal handler, acted on at the next frame.
volatile std::sig_atomic_t terminal_resized = 0;
extern "C" void note_resize(int) {
  terminal_resized = 1;
}

// The session to put back if the program leaves through exit() or is stopped while it is active.
TerminalSession* active_session = nullptr;
void restore_at_exit() {
  if (active_session != nullptr) active_session->restore();
}

// SIGTSTP from outside (kill, job control of another shell; Ctrl+Z itself is a key in raw mode):
// the terminal is put back, then the process stops as it would have, and it goes on here after
// SIGCONT (or at once where the stop is not allowed, in a process group no shell controls): the
// terminal is taken back, and the live loop draws the screen anew.
extern "C" void stop_with_the_terminal_put_back(int) {
  const int saved_errno = errno;
  // Not waiting for the output to drain: a slow link must not hold up the stop.
  if (active_session != nullptr) active_session->put_back(TCSANOW);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);
  // SIGTSTP is held while its handler runs: letting it through stops the process here. SIGTTOU
  // is held too, so that putting the terminal back is done even when the shell has already taken
  // it (its job stopped as a whole); taking it back is not, so a process sent on in the
  // background stops again until it is brought to the foreground.
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTSTP);
  sigaddset(&held, SIGTTOU);
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (active_session != nullptr) active_session->take_back();
  // Drawn anew also where the stop was not allowed and no SIGCONT comes.
  ContinueSignal::note();
  errno = saved_errno;
}

}  // namespace

ColourMode colour_mode_for(const char* colorterm, const char* term) {
  const std::string_view ct = colorterm != nullptr ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit") return ColourMode::truecolor;
  const std::string_view t = term != nullptr ? term : "";
  if (t.find("256col") != std::string_view::npos) return ColourMode::xterm256;
  return ColourMode::ansi16;
}

std::string glyph_utf8(uint8_t character) {
  const uint32_t u = blank_glyph(character) ? 0x20 : font_unicode[character];
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | u >> 6);
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += static_cast<char>(0xE0 | u >> 12);
    s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | u >> 18);
    s += static_cast<char>(0x80 | (u >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

int nearest_xterm256(Rgb colour) {
  constexpr uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
  const auto nearest_level = [&](uint8_t v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
    }
    return best;
  };
  const int r = nearest_level(colour.r);
  const int g = nearest_level(colour.g);
  const int b = nearest_level(colour.b);
  int best = 16 + 36 * r + 6 * g + b;
  int best_distance = distance(colour, {levels[r], levels[g], levels[b]});
  for (int i = 0; i < 24; ++i) {
    const auto v = static_cast<uint8_t>(8 + 10 * i);
    const int d = distance(colour, {v, v, v});
    if (d < best_distance) {
      best = 232 + i;
      best_distance = d;
    }
  }
  return best;
}

int nearest_vga16(Rgb colour) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(colour, vga_colours[i]) < distance(colour, vga_colours[best])) best = i;
  }
  return best;
}

// --- the canvas ---

TerminalCanvas::TerminalCanvas(ColourMode mode, int columns, int rows) : mode_(mode) {
  resize(columns, rows);
}

void TerminalCanvas::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  const bool fits = columns >= screen_columns && rows >= screen_rows;
  visible_columns_ = std::min(columns, screen_columns);
  // A terminal too small keeps its last lines for saying so.
  notice_.clear();
  if (!fits) {
    notice_ = wrapped("vgaintro needs 80x25 (this is " + std::to_string(columns) + "x" +
                          std::to_string(rows) + ")",
                      columns);
  }
  visible_rows_ = std::max(0, std::min(rows - static_cast<int>(notice_.size()), screen_rows));
  origin_column_ = fits ? (columns - screen_columns) / 2 : 0;
  origin_row_ = fits ? (rows - screen_rows) / 2 : 0;
  redraw_all_ = true;
}

uint32_t TerminalCanvas::colour_key(Rgb colour) const {
  switch (mode_) {
    case ColourMode::truecolor:
      return pack(colour);
    case ColourMode::xterm256:
      return static_cast<uint32_t>(nearest_xterm256(colour));
    case ColourMode::ansi16:
      break;
  }
  return static_cast<uint32_t>(nearest_vga16(colour));
}

void TerminalCanvas::append_colours(std::string& out, uint32_t foreground, uint32_t background) {
  const bool new_foreground = pen_foreground_ != foreground;
  const bool new_background = pen_background_ != background;
  if (!new_foreground && !new_background) return;
  out += "\x1B[";
  const auto append_one = [&](uint32_t key, bool is_background) {
    switch (mode_) {
      case ColourMode::truecolor:
        out += is_background ? "48;2;" : "38;2;";
        append_number(out, key >> 16);
        out += ';';
        append_number(out, key >> 8 & 0xFF);
        out += ';';
        append_number(out, key & 0xFF);
        break;
      case ColourMode::xterm256:
        out += is_background ? "48;5;" : "38;5;";
        append_number(out, key);
        break;
      case ColourMode::ansi16: {
        // Bright colours as 90-97 and 100-107.
        const unsigned base = (is_background ? 40u : 30u) + (key >= 8 ? 60u : 0u);
        append_number(out, base + static_cast<unsigned>(ansi_for_vga[key & 7]));
        break;
      }
    }
  };
  if (new_foreground) append_one(foreground, false);
  if (new_foreground && new_background) out += ';';
  if (new_background) append_one(background, true);
  out += 'm';
  pen_foreground_ = foreground;
  pen_background_ = background;
}

void TerminalCanvas::append_cell(std::string& out, const Shown& cell) {
  const bool keep_foreground = blank_glyph(cell.character) && pen_foreground_.has_value();
  append_colours(out, keep_foreground ? *pen_foreground_ : cell.foreground, cell.background);
  out += glyph_utf8(cell.character);
}

std::string TerminalCanvas::status_line(std::string_view text) {
  const bool spare_row = rows_ > origin_row_ + visible_rows_ && notice_.empty();
  const int row = spare_row ? rows_ - 1 : origin_row_ + visible_rows_ - 1;
  if (row < 0) return {};
  std::string out;
  if (text.empty()) {
    if (!status_shown_) return {};
    status_shown_ = false;
    if (spare_row) {
      out += "\x1B[0m";
      append_cursor_move(out, row, 0);
      out += "\x1B[2K";
    } else {
      // No cell's colours are all ones: the row is drawn again.
      for (int column = 0; column < screen_columns; ++column) {
        shown_[static_cast<size_t>((visible_rows_ - 1) * screen_columns + column)].foreground =
            0xFFFFFFFF;
      }
    }
    pen_foreground_.reset();
    pen_background_.reset();
    return out;
  }
  status_shown_ = true;
  const int width = spare_row ? columns_ : visible_columns_;
  std::string line(text.substr(0, static_cast<size_t>(std::max(width, 0))));
  line.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  out += "\x1B[0m\x1B[7m";
  append_cursor_move(out, row, spare_row ? 0 : origin_column_);
  out += line;
  out += "\x1B[0m";
  pen_foreground_.reset();
  pen_background_.reset();
  return out;
}

std::string TerminalCanvas::update(const CellView& view) {
  std::string out;
  // The terminal's colour for each of the 16, worked out once a frame rather than for each cell.
  uint32_t keys[16];
  for (int i = 0; i < 16; ++i) keys[i] = colour_key(view.palette[i]);
  if (redraw_all_) {
    out += "\x1B[0m\x1B[2J";
    pen_foreground_.reset();
    pen_background_.reset();
    // The notice on the last lines, as many of them as there are.
    const int first = std::max(0, rows_ - static_cast<int>(notice_.size()));
    for (int line = first; line < rows_; ++line) {
      append_cursor_move(out, line, 0);
      out += notice_[static_cast<size_t>(line - first)];
    }
  }
  for (int row = 0; row < visible_rows_; ++row) {
    int column = 0;
    while (column < visible_columns_) {
      const auto shown_at = [&](int c) {
        const ScreenCell& cell = view.cells[row * screen_columns + c];
        Shown s;
        s.character = cell.character;
        s.background = keys[cell.background & 0x0F];
        // A blank glyph looks the same in any foreground.
        s.foreground = blank_glyph(cell.character) ? s.background : keys[cell.foreground & 0x0F];
        return s;
      };
      Shown s = shown_at(column);
      const size_t index = static_cast<size_t>(row * screen_columns + column);
      if (!redraw_all_ && shown_[index] == s) {
        ++column;
        continue;
      }
      // The row's changed cells from here, after one cursor move. Between two of them, the
      // cursor moves on over the unchanged ones, or writes them again where that is shorter
      // (a gap of a few blanks in the pen's background costs a byte a cell).
      append_cursor_move(out, origin_row_ + row, origin_column_ + column);
      const auto unchanged = [&](int c) {
        return shown_[static_cast<size_t>(row * screen_columns + c)] == shown_at(c);
      };
      for (;;) {
        append_cell(out, s);
        shown_[static_cast<size_t>(row * screen_columns + column)] = s;
        ++column;
        if (column >= visible_columns_) break;
        s = shown_at(column);
        if (redraw_all_ || !unchanged(column)) continue;
        int next = column;
        while (next < visible_columns_ && unchanged(next)) ++next;
        if (next >= visible_columns_) {
          column = next;
          break;
        }
        std::string move = "\x1B[";
        append_number(move, static_cast<unsigned>(next - column));
        move += 'C';
        std::string through;
        const std::optional<uint32_t> pen_foreground = pen_foreground_;
        const std::optional<uint32_t> pen_background = pen_background_;
        int c = column;
        for (; c < next && through.size() <= move.size(); ++c) append_cell(through, shown_at(c));
        if (c == next && through.size() <= move.size()) {
          out += through;
        } else {
          pen_foreground_ = pen_foreground;
          pen_background_ = pen_background;
          out += move;
        }
        column = next;
        s = shown_at(column);
      }
    }
  }
  redraw_all_ = false;
  return out;
}

// --- the session ---

std::unique_ptr<TerminalSession> TerminalSession::start(int output_fd, int input_fd,
                                                        std::string& error) {
  if (isatty(output_fd) == 0) {
    error = "the terminal player needs a terminal on standard output";
    return nullptr;
  }
  std::unique_ptr<TerminalSession> s(new TerminalSession());
  s->output_fd_ = output_fd;
  s->input_fd_ = input_fd;
  if (isatty(input_fd) != 0 && tcgetattr(input_fd, &s->saved_) == 0) {
    struct termios raw = s->saved_;
    // Bytes as they are typed, no echo, no signals from the keyboard (Ctrl+C is a key here, as
    // on DOS), no flow control; reads return at once.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(input_fd, TCSAFLUSH, &raw) == 0) s->input_raw_ = true;
    s->raw_ = raw;
  }
  s->active_ = true;
  active_session = s.get();
  static const bool registered = std::atexit(restore_at_exit) == 0;
  (void)registered;
  if (write(output_fd, enter_screen.data(), enter_screen.size()) < 0) {
    // Nothing to draw on: put the input back and say so.
    s->restore();
    error = std::string("the terminal cannot be written: ") + std::strerror(errno);
    return nullptr;
  }
  return s;
}

TerminalSession::~TerminalSession() {
  restore();
}

void TerminalSession::restore() {
  if (!active_) return;
  active_ = false;
  if (active_session == this) active_session = nullptr;
  // Type-ahead would go to the shell after us: it is dropped with the raw mode.
  put_back(TCSAFLUSH);
  input_raw_ = false;
}

void TerminalSession::put_back(int when) const {
  // A terminal that has gone away takes no bytes; there is nothing else to put back then.
  if (write(output_fd_, leave_screen.data(), leave_screen.size()) < 0) {
  }
  if (input_raw_) tcsetattr(input_fd_, when, &saved_);
}

void TerminalSession::take_back() const {
  if (!active_) return;
  if (input_raw_) tcsetattr(input_fd_, TCSANOW, &raw_);
  if (write(output_fd_, enter_screen.data(), enter_screen.size()) < 0) {
  }
}

void TerminalSession::size(int& columns, int& rows) const {
  struct winsize w {};
  if (ioctl(output_fd_, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
    columns = w.ws_col;
    rows = w.ws_row;
  } else {
    columns = screen_columns;
    rows = screen_rows;
  }
}

// --- the player ---

std::unique_ptr<TerminalPlayer> TerminalPlayer::open(const LiveOptions& options,
                                                     std::string& error) {
  if (isatty(STDOUT_FILENO) == 0) {
    error = "the terminal player needs a terminal on standard output";
    return nullptr;
  }
  // A terminal that only prints lines (TERM dumb, as in an editor's shell) or says nothing of
  // itself: the player moves the cursor, sets colours and takes the alternate screen, which such
  // a terminal would show as stray characters. Refused, as other full-screen programs do.
  const std::string_view term = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
  if (term.empty() || term == "dumb") {
    error = std::string(
                "the terminal player needs a terminal that moves the cursor and shows "
                "colours, and TERM is ") +
            (term.empty() ? "not set" : "dumb") + " (try --window, --headless or --record)";
    return nullptr;
  }
  // The sound first: a missing device is said on the normal screen, where it stays readable.
  auto player = std::unique_ptr<TerminalPlayer>(new TerminalPlayer(options, nullptr));
  player->session_ = TerminalSession::start(STDOUT_FILENO, STDIN_FILENO, error);
  if (!player->session_) return nullptr;
  int columns = 0;
  int rows = 0;
  player->session_->size(columns, rows);
  player->canvas_.resize(columns, rows);
  return player;
}

TerminalPlayer::TerminalPlayer(const LiveOptions& options, std::unique_ptr<TerminalSession> session)
    : session_(std::move(session)),
      canvas_(colour_mode_for(std::getenv("COLORTERM"), std::getenv("TERM")), screen_columns,
              screen_rows),
      sound_(options.mute),
      show_length_{options.scenes, options.last_pass} {
  struct sigaction resize {};
  resize.sa_handler = note_resize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
  struct sigaction stop {};
  stop.sa_handler = stop_with_the_terminal_put_back;
  sigemptyset(&stop.sa_mask);
  sigaddset(&stop.sa_mask, SIGTTOU);
  stop.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &stop, nullptr);
}

TerminalPlayer::~TerminalPlayer() {
  signal(SIGTSTP, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
  if (session_) session_->restore();
}

void TerminalPlayer::watch(Machine& machine) {
  machine_ = &machine;
  pass_ = machine.pass();
  machine.attach(*this, {.frames = true, .console = true, .status_checks = true});
}

void TerminalPlayer::play(Machine& machine, const SpeakerSynth& sound_from, Seeker* seeker) {
  seeker_ = seeker;
  shown_pass_ = machine.pass() - 1;
  watch(machine);
  sound_.attach(machine, sound_from);
  play_live(*this, sound_);
  machine_->detach(*this);
  sound_.drain();
  if (session_) session_->restore();
  write_standard_output(program_text_);
}

bool TerminalPlayer::write_all(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // EPIPE, EIO after a hang-up: nobody is watching any more, so the show ends.
      output_broken_ = true;
      StopSignals::request();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void TerminalPlayer::draw(const CellView& view) {
  if (terminal_resized != 0) {
    terminal_resized = 0;
    int columns = 0;
    int rows = 0;
    session_->size(columns, rows);
    canvas_.resize(columns, rows);
  }
  const std::string bytes = canvas_.update(view);
  if (!bytes.empty()) write_all(bytes);
}

void TerminalPlayer::on_frame(const RetraceFrame& frame) {
  // This retrace's frame shows what the pass before the latest status check drew.
  delayed_.push(frame.time, {frame.cells(), pass_ - 1});
}

void TerminalPlayer::present(MachineTime due, std::chrono::nanoseconds lag) {
  std::optional<Shown> newest = delayed_.take_due(due);
  if (!newest) return;
  shown_pass_ = newest->pass;
  shown_ = std::move(newest->cells);
  // A terminal that is slow to take the bytes makes us late: frames are left out until the
  // picture is back at the show's moment.
  if (!output_broken_ && lag <= std::chrono::milliseconds(15)) draw(*shown_);
}

std::vector<TerminalMove> terminal_moves(std::string_view bytes) {
  struct Sequence {
    std::string_view bytes;
    TerminalMove move;
  };
  static constexpr Sequence sequences[] = {
      {"\x1B[1;2C", {TerminalMove::by, 70}},
      {"\x1B[1;2D", {TerminalMove::by, -70}},
      {"\x1B[C", {TerminalMove::by, 1}},
      {"\x1BOC", {TerminalMove::by, 1}},
      {"\x1B[D", {TerminalMove::by, -1}},
      {"\x1BOD", {TerminalMove::by, -1}},
      {"\x1B[H", {TerminalMove::to_first}},
      {"\x1BOH", {TerminalMove::to_first}},
      {"\x1B[1~", {TerminalMove::to_first}},
      {"\x1B[7~", {TerminalMove::to_first}},
      {"\x1B[F", {TerminalMove::to_last}},
      {"\x1BOF", {TerminalMove::to_last}},
      {"\x1B[4~", {TerminalMove::to_last}},
      {"\x1B[8~", {TerminalMove::to_last}},
      {".", {TerminalMove::by, 1}},
      {",", {TerminalMove::by, -1}},
      {">", {TerminalMove::by, 70}},
      {"<", {TerminalMove::by, -70}},
      {" ", {TerminalMove::pause_or_resume}},
      {"\r", {TerminalMove::pause_or_resume}},
      {"\n", {TerminalMove::pause_or_resume}},
      {"\x13", {TerminalMove::pause_or_resume}},
  };
  std::vector<TerminalMove> moves;
  while (!bytes.empty()) {
    bool known = false;
    for (const Sequence& sequence : sequences) {
      if (bytes.starts_with(sequence.bytes)) {
        moves.push_back(sequence.move);
        bytes.remove_prefix(sequence.bytes.size());
        known = true;
        break;
      }
    }
    if (known) continue;
    // Anything else is the host's too, and does nothing: an escape sequence as a whole.
    if (bytes.front() == '\x1B' && bytes.size() > 1 && (bytes[1] == '[' || bytes[1] == 'O')) {
      size_t end = 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      bytes.remove_prefix(std::min(end + 1, bytes.size()));
    } else {
      bytes.remove_prefix(1);
    }
  }
  return moves;
}

void TerminalPlayer::show_status() {
  if (!session_ || output_broken_) return;
  write_all(canvas_.status_line(paused_line_text({position(), refused_})));
}

void TerminalPlayer::step_on(int32_t target) {
  moved_ = true;
  while (position() < target) {
    if (std::optional<Shown> next = delayed_.take_oldest()) {
      shown_pass_ = next->pass;
      shown_ = std::move(next->cells);
      continue;
    }
    if (machine_->run_to_next_frame() != Machine::StepEnd::reached) break;
  }
}

void TerminalPlayer::seek(int32_t pass) {
  moved_ = true;
  sought_ = true;
  sound_.detach();
  machine_->detach(*this);
  delayed_.clear();
  Machine& machine = seeker_->fresh_machine();
  replay_unheard(machine, pass);
  watch(machine);
  machine.run_to_next_frame();
  shown_pass_ = pass - 1;
  if (std::optional<Shown> next = delayed_.take_oldest()) {
    shown_pass_ = std::max(next->pass, shown_pass_);
    shown_ = std::move(next->cells);
  }
}

void TerminalPlayer::make_move(const TerminalMove& move) {
  const int32_t here = position();
  int32_t target = here + move.passes;
  if (move.kind == TerminalMove::to_first) target = 0;
  if (move.kind == TerminalMove::to_last) target = show_length_.last_pass;
  target = std::clamp(target, 0, show_length_.last_pass);
  switch (way_to(here, target, move.kind == TerminalMove::by, seeker_, refused_)) {
    case MoveWay::run_on:
      step_on(target);
      break;
    case MoveWay::fresh_machine:
      seek(target);
      break;
    case MoveWay::stay:
    case MoveWay::refused:
      break;
  }
}

bool TerminalPlayer::hold() {
  if (pending_.empty() || pending_.front() != terminal_pause_key) return false;
  // What came after the pause key is the host's.
  std::string host_keys = pending_.substr(1);
  pending_.clear();
  sound_.pause();
  bool paused = true;
  show_status();
  while (paused && !StopSignals::requested() && !output_broken_) {
    bool changed = false;
    for (const TerminalMove& move : terminal_moves(host_keys)) {
      if (move.kind == TerminalMove::pause_or_resume) {
        paused = false;
        break;
      }
      make_move(move);
      changed = true;
    }
    host_keys.clear();
    if (!paused) break;
    // Stopped by job control while paused: the terminal is taken back and drawn anew.
    if (ContinueSignal::take()) {
      resume();
      changed = true;
    }
    // Drawn again only when something changed (a move, a new size): the paused line after
    // the screen, which a whole redraw clears.
    if (changed || terminal_resized != 0) {
      if (shown_) draw(*shown_);
      show_status();
    }
    usleep(20000);
    read_keys();
    host_keys.swap(pending_);
  }
  refused_.clear();
  if (sought_ && sound_.playing()) {
    machine_->detach(*this);
    SpeakerSynth synth;
    Machine& machine = seeker_->fresh_machine_heard_at(*machine_, synth);
    const int32_t shown = pass_;
    watch(machine);
    pass_ = shown;
    sound_.attach(machine, synth);
  }
  sound_.resume(machine_->pit_clock(), moved_);
  moved_ = false;
  sought_ = false;
  if (session_ && !output_broken_) write_all(canvas_.status_line({}));
  if (shown_) draw(*shown_);
  return true;
}

void TerminalPlayer::resume() {
  if (!session_) return;
  session_->take_back();
  // The screen was the shell's meanwhile, and its size may have changed: the next frame is
  // drawn whole.
  int columns = 0;
  int rows = 0;
  session_->size(columns, rows);
  canvas_.resize(columns, rows);
}

void TerminalPlayer::read_keys() {
  if (!session_ || !session_->reads_keys()) return;
  char buffer[256];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) return;
  pending_.append(buffer, static_cast<size_t>(n));
}

void TerminalPlayer::take_input(Machine& machine) {
  read_keys();
  // The pause key and what follows it are the host's (hold()); what came before is typed.
  const size_t pause_at = pending_.find(terminal_pause_key);
  for (const uint8_t key : dos_keys_for_terminal(std::string_view(pending_).substr(0, pause_at))) {
    machine.push_key(key);
  }
  pending_.erase(0, pause_at);
}

void TerminalPlayer::wait_for_input(Machine& machine) {
  if (output_broken_) {
    machine.end_input();
    return;
  }
  take_input(machine);
  if (machine.keys_waiting() == 0) usleep(10000);
}

void TerminalPlayer::on_console_output(std::string_view text) {
  program_text_ += text;
}
