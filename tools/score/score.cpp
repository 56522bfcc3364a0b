#include "tools/score/score.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "platform/speaker_synth.h"
#include "tools/error_list.h"

namespace {

constexpr PaletteTone tone(std::string_view note, uint16_t hz, ToneBand band) {
  return {note, hz, band, static_cast<uint16_t>(SpeakerSynth::pit_clock_hz / hz)};
}

// Each note at the whole number of hertz nearest its equal-tempered pitch (A-4 = 440 Hz).
// Silence is the fastest square channel 2 is given: 1193182 / 18 = 66287.9 Hz.
constexpr std::array<PaletteTone, 30> palette_tones = {
    PaletteTone{"---", 0, ToneBand::silence, silence_divisor},
    tone("C-1", 33, ToneBand::bass),
    tone("E-1", 41, ToneBand::bass),
    tone("G-1", 49, ToneBand::bass),
    tone("G#1", 52, ToneBand::bass),
    tone("A-1", 55, ToneBand::bass),
    tone("A#1", 58, ToneBand::bass),
    tone("B-1", 62, ToneBand::bass),
    tone("C-2", 65, ToneBand::bass),
    tone("C#2", 69, ToneBand::bass),
    tone("D-2", 73, ToneBand::bass),
    tone("D#2", 78, ToneBand::bass),
    tone("E-2", 82, ToneBand::bass),
    tone("G-2", 98, ToneBand::bass),
    tone("D-4", 294, ToneBand::middle),
    tone("E-4", 330, ToneBand::middle),
    tone("G-4", 392, ToneBand::middle),
    tone("A-4", 440, ToneBand::middle),
    tone("B-4", 494, ToneBand::middle),
    tone("C-5", 523, ToneBand::middle),
    tone("D-5", 587, ToneBand::upper),
    tone("E-5", 659, ToneBand::upper),
    tone("A-5", 880, ToneBand::upper),
    tone("B-5", 988, ToneBand::upper),
    tone("D-6", 1175, ToneBand::upper),
    tone("E-6", 1319, ToneBand::upper),
    tone("G-6", 1568, ToneBand::upper),
    tone("A-6", 1760, ToneBand::upper),
    tone("B-6", 1976, ToneBand::upper),
    tone("C-7", 2093, ToneBand::upper),
};

std::string quoted(std::string_view text) {
  std::string result(1, '\'');
  result += text;
  result += '\'';
  return result;
}

std::string describe(uint16_t divisor) {
  const std::optional<PaletteTone> known = palette_tone_by_divisor(divisor);
  if (!known) {
    return "divisor " + std::to_string(divisor);
  }
  if (known->band == ToneBand::silence) {
    return "silence (18)";
  }
  return std::string(known->note) + " (" + std::to_string(divisor) + ")";
}

std::string notes_of_band(ToneBand band) {
  std::string list;
  for (const PaletteTone& t : palette_tones) {
    if (t.band != band) {
      continue;
    }
    if (!list.empty()) {
      list += ' ';
    }
    list += t.note;
  }
  return list;
}

ToneBand band_of(uint16_t divisor) {
  return palette_tone_by_divisor(divisor)->band;
}

std::string rows(size_t count) {
  return std::to_string(count) + (count == 1 ? " row" : " rows");
}

std::string cell_name(size_t cell) {
  return "cell " + std::to_string(cell) + " (entries " + std::to_string(cell * 4) + "-" +
         std::to_string(cell * 4 + 3) + ")";
}

// The cell rules: ticks 1-2 the upper voices, tick 2 never below tick 1; ticks 3-4 the bass and
// a middle voice, where the bass sounds on tick 3 and holds into 4, and a middle voice sounds on
// tick 4 and takes tick 3 too when the bass rests. Returns the broken rule, or nothing. A
// divisor outside the palette is reported on its own, not here.
std::optional<std::string> check_cell(std::span<const uint16_t> ticks) {
  for (uint16_t divisor : ticks) {
    if (!palette_tone_by_divisor(divisor)) {
      return std::nullopt;
    }
  }
  for (size_t i = 0; i < ticks.size(); ++i) {
    const ToneBand band = band_of(ticks[i]);
    const bool upper_half = i < 2;
    if (upper_half && band != ToneBand::upper && band != ToneBand::silence) {
      return "tick " + std::to_string(i + 1) + " is " + describe(ticks[i]) +
             ", but ticks 1-2 carry the melody, a higher voice or silence";
    }
    if (!upper_half && band != ToneBand::bass && band != ToneBand::middle &&
        band != ToneBand::silence) {
      return "tick " + std::to_string(i + 1) + " is " + describe(ticks[i]) +
             ", but ticks 3-4 carry the bass, a middle voice or silence";
    }
  }
  if (band_of(ticks[0]) == ToneBand::upper && band_of(ticks[1]) == ToneBand::upper &&
      ticks[1] > ticks[0]) {
    return "tick 2 is " + describe(ticks[1]) + ", below the melody's " + describe(ticks[0]) +
           " on tick 1: tick 2 holds the melody or a higher voice";
  }
  if (ticks.size() < 4) {
    return std::nullopt;
  }
  if (band_of(ticks[3]) == ToneBand::bass && ticks[2] != ticks[3]) {
    return "tick 4 is the bass's " + describe(ticks[3]) + " but tick 3 is " + describe(ticks[2]) +
           ": the bass sounds on tick 3 and may hold into tick 4";
  }
  if (band_of(ticks[2]) == ToneBand::middle && ticks[3] != ticks[2]) {
    return "tick 3 is the middle voice's " + describe(ticks[2]) + " but tick 4 is " +
           describe(ticks[3]) + ": a middle voice that takes the bass's tick keeps its own";
  }
  return std::nullopt;
}

// ---- The score text ----

enum Column { melody_column, higher_column, bass_column, middle_column };
constexpr std::array<std::string_view, 4> column_names = {"melody", "higher voice", "bass",
                                                          "middle voice"};
constexpr std::array<ToneBand, 4> column_bands = {ToneBand::upper, ToneBand::upper, ToneBand::bass,
                                                  ToneBand::middle};

struct Field {
  enum Kind { hold, rest, note } kind = hold;
  uint16_t divisor = 0;
};

struct Row {
  int line = 0;
  std::array<Field, 4> fields;
  bool upper_half_only = false;
};

struct Pattern {
  std::string name;
  int line = 0;
  std::vector<Row> rows;
  int row_lines = 0;  // rows written, good or not
};

struct OrderEntry {
  size_t pattern = 0;
  int line = 0;
};

class ScoreCompiler {
 public:
  ScoreCompiler(std::string_view file_name, const TrackShape& shape)
      : file_name_(file_name), shape_(shape) {}

  CompiledScore compile(std::string_view text) {
    parse(text);
    if (errors_.empty()) {
      expand();
    }
    if (errors_.empty()) {
      for (const std::string& message : check_music_track(divisors_, shape_)) {
        error(order_line_, message);
      }
    }
    CompiledScore result;
    errors_.for_each_shown([&](int line, const std::string& message) {
      result.errors.push_back(std::string(file_name_) + ":" + std::to_string(line) +
                              ": error: " + message);
    });
    result.more_errors = errors_.not_shown();
    if (result.errors.empty()) {
      result.divisors = std::move(divisors_);
    }
    return result;
  }

 private:
  void error(int line, const std::string& message) { errors_.add(line, message); }

  static std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (at < text.size()) {
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
      }
      size_t end = at;
      while (end < text.size() && text[end] != ' ' && text[end] != '\t') {
        ++end;
      }
      if (end > at) {
        tokens.push_back(text.substr(at, end - at));
      }
      at = end;
    }
    return tokens;
  }

  static bool valid_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-';
    });
  }

  void parse(std::string_view text) {
    enum class Section { none, pattern, order } section = Section::none;
    int line = 0;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) {
        end = text.size();
      }
      std::string_view content = text.substr(at, end - at);
      at = end + 1;
      ++line;
      // A comment starts at a '#' that begins a word; the '#' of a note such as G#1 does not.
      for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '#' && (i == 0 || content[i - 1] == ' ' || content[i - 1] == '\t')) {
          content = content.substr(0, i);
          break;
        }
      }
      if (!content.empty() && content.back() == '\r') {
        content.remove_suffix(1);
      }
      const std::vector<std::string_view> tokens = split(content);
      if (tokens.empty()) {
        continue;
      }

      if (tokens[0] == "pattern") {
        section = Section::pattern;
        start_pattern(line, tokens);
      } else if (tokens[0] == "order") {
        if (tokens.size() != 1) {
          error(line, "'order' stands alone on its line");
        }
        if (order_line_ != 0) {
          error(line, "the score has a second order list; the first is at line " +
                          std::to_string(order_line_));
        } else {
          order_line_ = line;
        }
        section = Section::order;
      } else if (section == Section::pattern) {
        parse_row(line, tokens);
      } else if (section == Section::order) {
        parse_order(line, tokens);
      } else {
        error(line, "expected 'pattern NAME' or 'order' before the first row");
      }
    }
    last_line_ = std::max(line, 1);
    for (const Pattern& pattern : patterns_) {
      // A pattern whose name was refused has been reported already.
      if (pattern.row_lines == 0 && !pattern.name.empty()) {
        error(pattern.line, "pattern '" + pattern.name + "' has no rows");
      }
    }
    if (order_line_ == 0) {
      error(last_line_, "the score has no order list ('order' and the patterns to play)");
    }
  }

  void start_pattern(int line, const std::vector<std::string_view>& tokens) {
    if (tokens.size() != 2 || !valid_name(tokens[1])) {
      error(line, "a pattern starts with 'pattern NAME', NAME of letters, digits, '_' and '-'");
      patterns_.push_back({"", line, {}});
      return;
    }
    const auto [first, is_new] =
        pattern_named_.try_emplace(std::string(tokens[1]), patterns_.size());
    if (!is_new) {
      const Pattern& pattern = patterns_[first->second];
      error(line, "pattern '" + pattern.name + "' is already defined at line " +
                      std::to_string(pattern.line));
    }
    patterns_.push_back({std::string(tokens[1]), line, {}});
  }

  void parse_row(int line, const std::vector<std::string_view>& tokens) {
    ++patterns_.back().row_lines;
    Row row;
    row.line = line;
    const bool whole = tokens.size() == 5 && tokens[2] == "|";
    row.upper_half_only = tokens.size() == 3 && tokens[2] == "|";
    if (!whole && !row.upper_half_only) {
      error(line,
            "a row is 'MELODY HIGHER | BASS MIDDLE': four fields, with a '|' between the "
            "upper and the lower voices");
      return;
    }
    const std::array<std::string_view, 4> texts = {tokens[0], tokens[1], whole ? tokens[3] : "...",
                                                   whole ? tokens[4] : "..."};
    for (int column = 0; column < 4; ++column) {
      row.fields[column] = parse_field(line, texts[column], column);
    }
    patterns_.back().rows.push_back(row);
  }

  Field parse_field(int line, std::string_view text, int column) {
    if (text == "...") {
      return {Field::hold, 0};
    }
    if (text == "---") {
      return {Field::rest, 0};
    }
    const bool note_syntax = text.size() == 3 && text[0] >= 'A' && text[0] <= 'G' &&
                             (text[1] == '-' || text[1] == '#') && text[2] >= '0' && text[2] <= '9';
    if (!note_syntax) {
      error(line, quoted(text) +
                      " is not a note (a letter A-G, '-' or '#', an octave: 'C#5'), nor "
                      "'...' (hold) or '---' (rest)");
      return {};
    }
    const ToneBand band = column_bands[column];
    const std::string allowed =
        "the " + std::string(column_names[column]) + " takes " + notes_of_band(band);
    const std::optional<PaletteTone> found = palette_tone_by_note(text);
    if (!found) {
      error(line, std::string(text) + " is not a tone of the speaker's palette; " + allowed);
      return {};
    }
    if (found->band != band) {
      const char* band_name = found->band == ToneBand::bass     ? " is a bass tone; "
                              : found->band == ToneBand::middle ? " is a middle tone; "
                                                                : " is an upper tone; ";
      error(line, std::string(text) + band_name + allowed);
      return {};
    }
    return {Field::note, found->divisor};
  }

  void parse_order(int line, const std::vector<std::string_view>& tokens) {
    for (std::string_view token : tokens) {
      if (token == "loop") {
        if (loop_line_ != 0) {
          error(line, "the loop's end is marked twice; the first mark is at line " +
                          std::to_string(loop_line_));
        } else {
          loop_line_ = line;
          loop_entry_ = order_.size();
        }
        continue;
      }
      int repeats = 1;
      std::string_view name = token;
      if (const size_t star = token.find('*'); star != std::string_view::npos) {
        name = token.substr(0, star);
        const std::string_view count = token.substr(star + 1);
        const auto [end, failure] =
            std::from_chars(count.data(), count.data() + count.size(), repeats);
        if (failure != std::errc() || end != count.data() + count.size() || repeats < 1 ||
            repeats > 999) {
          error(line, quoted(token) + ": a repeat is NAME*COUNT, COUNT from 1 to 999");
          continue;
        }
      }
      const auto found = pattern_named_.find(std::string(name));
      if (found == pattern_named_.end()) {
        error(line, "no pattern is named '" + std::string(name) + "'");
        continue;
      }
      // Counted as it is read, and kept only while it fits the track: a few lines of repeats
      // can ask for billions of rows.
      order_cells_ += static_cast<size_t>(repeats) * patterns_[found->second].rows.size();
      if (order_cells_ > track_cells()) continue;
      for (int i = 0; i < repeats; ++i) order_.push_back({found->second, line});
    }
  }

  // Plays the order list: each voice keeps its note until a row gives it another or rests it.
  // All voices rest before the first row.
  void expand() {
    if (order_cells_ > track_cells()) {
      error(order_line_, "the order list plays " + rows(order_cells_) + "; the track is " +
                             rows(track_cells()) + " (" + std::to_string(shape_.total_ticks) +
                             " ticks)");
      return;
    }
    std::array<uint16_t, 4> voices{};  // divisor per column, 0 while resting
    size_t loop_cells = 0;
    const Row* last_row = nullptr;
    size_t cells = 0;
    bool half_cell = false;
    for (size_t entry = 0; entry < order_.size(); ++entry) {
      if (loop_line_ != 0 && entry == loop_entry_) {
        loop_cells = cells;
      }
      for (const Row& row : patterns_[order_[entry].pattern].rows) {
        if (half_cell) {
          error(last_row->line, "only the track's last row may be cut to its upper half");
        }
        for (int column = 0; column < 4; ++column) {
          const Field& field = row.fields[column];
          if (field.kind == Field::rest) {
            voices[column] = 0;
          }
          if (field.kind == Field::note) {
            voices[column] = field.divisor;
          }
        }
        const uint16_t melody = voices[melody_column];
        const uint16_t higher = voices[higher_column];
        if (melody != 0 && higher != 0 && higher > melody) {
          error(row.line, "the higher voice's " + describe(higher) + " is below the melody's " +
                              describe(melody) + ": tick 2 holds the melody or a higher voice");
        }
        // A resting voice gives its tick to its partner, or to silence if both rest.
        const uint16_t bass = voices[bass_column];
        const uint16_t middle = voices[middle_column];
        auto either = [](uint16_t first, uint16_t second) {
          return first != 0 ? first : second != 0 ? second : silence_divisor;
        };
        divisors_.push_back(either(melody, higher));
        divisors_.push_back(either(higher, melody));
        if (!row.upper_half_only) {
          divisors_.push_back(either(bass, middle));
          divisors_.push_back(either(middle, bass));
        }
        half_cell = row.upper_half_only;
        last_row = &row;
        ++cells;
      }
    }
    if (loop_line_ != 0 && loop_entry_ == order_.size()) {
      loop_cells = cells;
    }

    const size_t loop_cells_wanted = shape_.loop_ticks / ticks_per_cell;
    if (loop_line_ == 0) {
      error(order_line_, "the order list has no 'loop' mark where the played loop ends (after " +
                             rows(loop_cells_wanted) + ")");
    } else if (loop_cells != loop_cells_wanted) {
      error(loop_line_, "the played loop is " + rows(loop_cells) + " long; it must be " +
                            rows(loop_cells_wanted) + " (" + std::to_string(shape_.loop_ticks) +
                            " ticks)");
    }

    const bool ends_mid_cell = shape_.total_ticks % ticks_per_cell != 0;
    const size_t cells_wanted = track_cells();
    if (cells != cells_wanted) {
      error(order_line_, "the order list plays " + rows(cells) + "; the track is " +
                             rows(cells_wanted) + " (" + std::to_string(shape_.total_ticks) +
                             " ticks)");
    } else if (ends_mid_cell && !half_cell) {
      error(last_row->line,
            "the track ends 2 ticks into its last cell: write its last row "
            "with the upper half only, like 'A-6 ... |'");
    } else if (!ends_mid_cell && half_cell) {
      error(last_row->line, "the track ends on a whole cell: its last row must not be cut");
    }
  }

  // The rows (cells) of the whole track; the last may be cut to its upper half.
  size_t track_cells() const { return (shape_.total_ticks + ticks_per_cell - 1) / ticks_per_cell; }

  std::string_view file_name_;
  TrackShape shape_;
  std::vector<Pattern> patterns_;
  std::unordered_map<std::string, size_t> pattern_named_;  // the first pattern of each name
  std::vector<OrderEntry> order_;
  size_t order_cells_ = 0;  // the rows the order list plays, kept or not
  int order_line_ = 0;
  int loop_line_ = 0;
  size_t loop_entry_ = 0;
  int last_line_ = 1;
  std::vector<uint16_t> divisors_;
  ErrorList errors_;
};

}  // namespace

std::span<const PaletteTone> palette() {
  return palette_tones;
}

std::optional<PaletteTone> palette_tone_by_note(std::string_view note) {
  for (const PaletteTone& t : palette_tones) {
    if (t.band != ToneBand::silence && t.note == note) {
      return t;
    }
  }
  return std::nullopt;
}

std::optional<PaletteTone> palette_tone_by_divisor(uint16_t divisor) {
  for (const PaletteTone& t : palette_tones) {
    if (t.divisor == divisor) {
      return t;
    }
  }
  return std::nullopt;
}

CompiledScore compile_score(std::string_view text, std::string_view file_name,
                            const TrackShape& shape) {
  return ScoreCompiler(file_name, shape).compile(text);
}

std::vector<std::string> check_music_track(std::span<const uint16_t> divisors,
                                           const TrackShape& shape) {
  constexpr size_t reports_per_rule = 3;
  std::vector<std::string> messages;
  if (divisors.size() != shape.total_ticks) {
    messages.push_back("the track has " + std::to_string(divisors.size()) +
                       " entries; it must have " + std::to_string(shape.total_ticks));
  }
  size_t foreign = 0;
  for (size_t i = 0; i < divisors.size() && foreign < reports_per_rule; ++i) {
    if (!palette_tone_by_divisor(divisors[i])) {
      messages.push_back("entry " + std::to_string(i) + " is " + std::to_string(divisors[i]) +
                         ", not a divisor of the palette");
      ++foreign;
    }
  }
  size_t broken_cells = 0;
  for (size_t first = 0; first < divisors.size() && broken_cells < reports_per_rule;
       first += ticks_per_cell) {
    const size_t length = std::min(ticks_per_cell, divisors.size() - first);
    if (length < 2) {
      messages.push_back(
          "the track ends 1 tick into its last cell; a cell is cut only after "
          "its upper half");
      break;
    }
    if (const auto broken = check_cell(divisors.subspan(first, length))) {
      messages.push_back(cell_name(first / ticks_per_cell) + ": " + *broken);
      ++broken_cells;
    }
  }
  if (shape.loop_uses_whole_palette) {
    const std::span<const uint16_t> loop =
        divisors.first(std::min(shape.loop_ticks, divisors.size()));
    for (const PaletteTone& t : palette_tones) {
      if (std::find(loop.begin(), loop.end(), t.divisor) == loop.end()) {
        messages.push_back("the played loop never sounds " + describe(t.divisor) +
                           "; it must use every divisor of the palette");
      }
    }
  }
  return messages;
}
