#include "host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "files/give_way.h"
#include "host/cp437_text.h"
#include "host/key_map.h"
#include "host/standard_output.h"
#include "live/replay.h"
#include "platform/composer.h"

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

// Where the screen cell at `row`, `column` is, in a row-major list of the 80 x 25.
size_t cell_index(int row, int column) {
  return static_cast<size_t>(row) * screen_columns + static_cast<size_t>(column);
}

}  // namespace

ColourMode colour_mode_for(const char* colorterm, const char* term) {
  const std::string_view ct = colorterm != nullptr ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit") return ColourMode::truecolor;
  const std::string_view t = term != nullptr ? term : "";
  if (t.find("256col") != std::string_view::npos) return ColourMode::xterm256;
  return ColourMode::ansi16;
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
        shown_[cell_index(visible_rows_ - 1, column)].foreground = 0xFFFFFFFF;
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
        const ScreenCell& cell = view.cells[cell_index(row, c)];
        Shown s;
        s.character = cell.character;
        s.background = keys[cell.background & 0x0F];
        // A blank glyph looks the same in any foreground.
        s.foreground = blank_glyph(cell.character) ? s.background : keys[cell.foreground & 0x0F];
        return s;
      };
      Shown s = shown_at(column);
      const size_t index = cell_index(row, column);
      if (!redraw_all_ && shown_[index] == s) {
        ++column;
        continue;
      }
      // The row's changed cells from here, after one cursor move. Between two of them, the
      // cursor moves on over the unchanged ones, or writes them again where that is shorter
      // (a gap of a few blanks in the pen's background costs a byte a cell).
      append_cursor_move(out, origin_row_ + row, origin_column_ + column);
      const auto unchanged = [&](int c) { return shown_[cell_index(row, c)] == shown_at(c); };
      for (;;) {
        append_cell(out, s);
        shown_[cell_index(row, column)] = s;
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
  if (!write_giving_way(output_fd, enter_screen)) {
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
  // Type-ahead would go to the shell after us: it is dropped with the raw mode. Not with
  // TCSAFLUSH, which waits for the output to drain, for ever on a terminal nobody reads.
  if (input_raw_) tcflush(input_fd_, TCIFLUSH);
  put_back(TCSANOW);
  input_raw_ = false;
}

void TerminalSession::put_back(int when) const {
  // Written whole even when the terminal has no room just now (the descriptor does not block: a
  // single write would lose what found no room, and leave the terminal in the show's screen);
  // a terminal that has gone away takes no bytes, and there is nothing else to put back then.
  write_giving_way(output_fd_, leave_screen);
  if (input_raw_) tcsetattr(input_fd_, when, &saved_);
}

void TerminalSession::take_back() const {
  if (!active_) return;
  if (input_raw_) tcsetattr(input_fd_, TCSANOW, &raw_);
  write_giving_way(output_fd_, enter_screen);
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
                                                     std::unique_ptr<SoundOut> sound,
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
  auto player = std::unique_ptr<TerminalPlayer>(new TerminalPlayer(options, std::move(sound)));
  // The terminal through a descriptor of our own, whose writes give way to a stop.
  player->output_ = own_descriptor_for(STDOUT_FILENO);
  player->session_ = TerminalSession::start(player->output_, STDIN_FILENO, error);
  if (!player->session_) return nullptr;
  int columns = 0;
  int rows = 0;
  player->session_->size(columns, rows);
  player->canvas_.resize(columns, rows);
  return player;
}

TerminalPlayer::TerminalPlayer(const LiveOptions& options, std::unique_ptr<SoundOut> sound)
    : canvas_(colour_mode_for(std::getenv("COLORTERM"), std::getenv("TERM")), screen_columns,
              screen_rows),
      sound_(std::move(sound)),
      options_(options) {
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
  if (output_ >= 0) close(output_);
}

void TerminalPlayer::play(Machine& machine, const SpeakerSynth& sound_from, Seeker* seeker,
                          const std::optional<SpeakerCone>& cone_from) {
  {
    LiveShowOptions show_options = options_.show_options(cone_from);
    show_options.cells = true;
    LiveShow show(machine, sound_from, seeker, sound_.get(), std::move(show_options));
    play_live(*this, show);
  }
  if (session_) session_->restore();
}

bool TerminalPlayer::write_all(const std::string& bytes) {
  if (write_giving_way(output_, bytes)) return true;
  // EPIPE, EIO after a hang-up: nobody is watching any more, so the show ends; so it does once
  // a stop came and the terminal takes nothing.
  output_broken_ = true;
  StopSignals::request();
  return false;
}

void TerminalPlayer::draw_cells(const CellView& view) {
  if (!session_ || output_broken_) return;
  if (terminal_resized != 0) {
    terminal_resized = 0;
    int columns = 0;
    int rows = 0;
    session_->size(columns, rows);
    canvas_.resize(columns, rows);
    // A whole redraw clears the status line: it is written again after the screen.
    status_.clear();
  }
  const std::string bytes = canvas_.update(view);
  if (!bytes.empty()) write_all(bytes);
}

void TerminalPlayer::draw(LiveShow& show, bool late) {
  // A terminal that is slow to take the bytes makes us late: frames are left out until the
  // picture is back at the show's moment.
  const ShownFrame* frame = show.shown();
  if (late || frame == nullptr || !frame->cells) return;
  draw_cells(*frame->cells);
  show_status(show);
}

void TerminalPlayer::show_status(const LiveShow& show) {
  if (!session_ || output_broken_) return;
  const std::string status = show.status_line();
  if (status == status_) return;
  status_ = status;
  write_all(canvas_.status_line(status));
}

std::vector<TerminalMove> terminal_moves(std::string_view bytes) {
  struct Sequence {
    std::string_view bytes;
    TerminalMove move;
  };
  static constexpr Sequence sequences[] = {
      {"\x1B[1;2C", {TerminalMove::by, passes_per_second}},
      {"\x1B[1;2D", {TerminalMove::by, -passes_per_second}},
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
      {">", {TerminalMove::by, passes_per_second}},
      {"<", {TerminalMove::by, -passes_per_second}},
      {" ", {TerminalMove::Kind::pause_or_resume}},
      {"\r", {TerminalMove::Kind::pause_or_resume}},
      {"\n", {TerminalMove::Kind::pause_or_resume}},
      {"\x13", {TerminalMove::Kind::pause_or_resume}},
      {"\x03", {TerminalMove::Kind::stop}},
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

void TerminalPlayer::apply(LiveShow& show, const TerminalMove& move) {
  switch (move.kind) {
    case TerminalMove::Kind::pause_or_resume:
      show.apply({Move::Kind::pause_or_resume});
      break;
    case TerminalMove::by:
      show.apply({Move::Kind::step, move.passes});
      break;
    case TerminalMove::to_first:
      show.apply({Move::Kind::go_to, 0});
      break;
    case TerminalMove::to_last:
      show.apply({Move::Kind::go_to, show.show().last_pass});
      break;
    case TerminalMove::Kind::stop:
      StopSignals::request();
      break;
  }
}

void TerminalPlayer::resume(LiveShow& show) {
  if (!session_) return;
  session_->take_back();
  // The screen was the shell's meanwhile, and its size may have changed: the screen is drawn
  // whole, then the status line.
  int columns = 0;
  int rows = 0;
  session_->size(columns, rows);
  canvas_.resize(columns, rows);
  status_.clear();
  if (const ShownFrame* frame = show.shown(); frame != nullptr && frame->cells) {
    draw_cells(*frame->cells);
  }
  show_status(show);
}

void TerminalPlayer::read_keys() {
  if (!session_ || !session_->reads_keys()) return;
  char buffer[256];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) return;
  std::string_view typed(buffer, static_cast<size_t>(n));
  // Ctrl+Z stops the job as the terminal's own suspend character would (the terminal put back
  // while it stands still, stop_with_the_terminal_put_back): the whole process group, so that
  // the shell that started it sees it stopped and fg goes on with it. What was typed around it
  // goes on as typed.
  for (size_t at = typed.find(terminal_suspend_key); at != std::string_view::npos;
       at = typed.find(terminal_suspend_key)) {
    pending_.append(typed.substr(0, at));
    typed.remove_prefix(at + 1);
    kill(0, SIGTSTP);
  }
  pending_.append(typed);
}

void TerminalPlayer::take_input(LiveShow& show) {
  read_keys();
  if (show.state().mode == LiveMode::playing) {
    // The pause key and what follows it are the host's; what came before is typed.
    const size_t pause_at = pending_.find(terminal_pause_key);
    const DosKeys typed = dos_keys_for_terminal(std::string_view(pending_).substr(0, pause_at));
    show.type(typed);
    pending_.erase(0, pause_at);
  }
  if (pending_.empty()) return;
  const LiveState before = show.state();
  for (const TerminalMove& move : terminal_moves(pending_)) {
    apply(show, move);
    // Back to play: the rest was typed for the paused show, and is dropped.
    if (show.state().mode == LiveMode::playing) break;
  }
  pending_.clear();
  if (show.state() == before) return;
  if (const ShownFrame* frame = show.shown(); frame != nullptr && frame->cells) {
    draw_cells(*frame->cells);
  }
  show_status(show);
}

void TerminalPlayer::wait_for_input(LiveShow& show) {
  if (output_broken_) {
    show.machine().end_input();
    return;
  }
  const bool paused = show.state().mode == LiveMode::paused;
  take_input(show);
  if (paused || show.machine().keys_waiting() == 0) usleep(paused ? 20000 : 10000);
  // A new size while paused: the screen drawn again.
  if (paused && terminal_resized != 0) {
    if (const ShownFrame* frame = show.shown(); frame != nullptr && frame->cells) {
      draw_cells(*frame->cells);
    }
    show_status(show);
  }
}
