// The tune's score compiler, the rules of music_track, and the tune itself.
#include "tools/score/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sanitized.h"

namespace {

// The player's palette as the track's format defines it: note, divisor.
struct ExpectedTone {
  const char* note;
  uint16_t divisor;
};
constexpr ExpectedTone expected_bass[] = {
    {"C-1", 36157}, {"E-1", 29102}, {"G-1", 24350}, {"G#1", 22945}, {"A-1", 21694},
    {"A#1", 20572}, {"B-1", 19244}, {"C-2", 18356}, {"C#2", 17292}, {"D-2", 16344},
    {"D#2", 15297}, {"E-2", 14551}, {"G-2", 12175}};
constexpr ExpectedTone expected_middle[] = {{"D-4", 4058}, {"E-4", 3615}, {"G-4", 3043},
                                            {"A-4", 2711}, {"B-4", 2415}, {"C-5", 2281}};
constexpr ExpectedTone expected_upper[] = {
    {"D-5", 2032}, {"E-5", 1810}, {"A-5", 1355}, {"B-5", 1207}, {"D-6", 1015},
    {"E-6", 904},  {"G-6", 760},  {"A-6", 677},  {"B-6", 603},  {"C-7", 570}};

// A small track of its own length, where the palette rule does not apply.
constexpr TrackShape shape(size_t loop_ticks, size_t total_ticks) {
  return {loop_ticks, total_ticks, false};
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(ScorePalette, NotesMapToTheirDivisors) {
  std::set<uint16_t> divisors{silence_divisor};
  auto check = [&](const ExpectedTone& expected, ToneBand band) {
    SCOPED_TRACE(expected.note);
    const std::optional<PaletteTone> tone = palette_tone_by_note(expected.note);
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->divisor, expected.divisor);
    EXPECT_EQ(tone->divisor, 1193182 / tone->hz);
    EXPECT_EQ(tone->band, band);
    divisors.insert(expected.divisor);
  };
  for (const ExpectedTone& t : expected_bass) {
    check(t, ToneBand::bass);
  }
  for (const ExpectedTone& t : expected_middle) {
    check(t, ToneBand::middle);
  }
  for (const ExpectedTone& t : expected_upper) {
    check(t, ToneBand::upper);
  }
  EXPECT_EQ(divisors.size(), 30u);
  std::set<uint16_t> listed;
  for (const PaletteTone& t : palette()) {
    listed.insert(t.divisor);
  }
  EXPECT_EQ(listed, divisors);
  EXPECT_FALSE(palette_tone_by_note("F-5"));
  EXPECT_FALSE(palette_tone_by_note("---"));
}

struct CompileCase {
  const char* name;
  const char* text;
  TrackShape shape;
  std::vector<uint16_t> divisors;
};

TEST(ScoreCompiler, CompilesRowsToDivisors) {
  const CompileCase cases[] = {
      {"one voice holds both ticks of its half",
       "pattern p\n  A-6 ... | A-1 ...\norder\n  p loop\n",
       shape(4, 4),
       {677, 677, 21694, 21694}},
      {"four voices, one per tick",
       "pattern p\n  A-6 C-7 | A-1 C-5\norder\n  p loop\n",
       shape(4, 4),
       {677, 570, 21694, 2281}},
      {"a resting voice gives its tick to its partner, or to silence",
       "pattern p\n  --- C-7 | --- C-5\n  A-6 --- | A-1 ---\n  --- --- | --- ---\n"
       "order\n  p loop\n",
       shape(12, 12),
       {570, 570, 2281, 2281, 677, 677, 21694, 21694, 18, 18, 18, 18}},
      {"voices carry on across rows and patterns, '---' rests them",
       "pattern a\n  E-6 ... | G#1 ...\n  ... B-6 | ... ...\n"
       "pattern b\n  ... ... | ... D-4\n  --- ... | --- ...\n"
       "order\n  a b loop\n",
       shape(16, 16),
       {904, 904, 22945, 22945, 904, 603, 22945, 22945, 904, 603, 22945, 4058, 603, 603, 4058,
        4058}},
      {"repeats, the stored part after the loop, a last row cut after its upper half",
       "# a comment\npattern a  # G#1 here is a note, this is a comment\n"
       "  D-5 ... | G#1 E-4  # so is this\n\n"
       "pattern end\n  E-5 ... |\n"
       "order\n  a*2\n  loop\n  a end\n",
       shape(8, 14),
       {2032, 2032, 22945, 3615, 2032, 2032, 22945, 3615, 2032, 2032, 22945, 3615, 1810, 1810}},
  };
  for (const CompileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CompiledScore score = compile_score(c.text, "t.score", c.shape);
    EXPECT_EQ(score.errors, std::vector<std::string>{});
    EXPECT_EQ(score.divisors, c.divisors);
  }
}

struct ErrorCase {
  const char* name;
  const char* text;
  TrackShape shape;
  std::vector<std::string> errors;
};

TEST(ScoreCompiler, RejectsScoresThatBreakTheFormat) {
  const std::string upper = "D-5 E-5 A-5 B-5 D-6 E-6 G-6 A-6 B-6 C-7";
  const ErrorCase cases[] = {
      {"a note outside the palette",
       "pattern p\n  F-5 ... | A-1 ...\norder\n  p loop\n",
       shape(4, 4),
       {"t.score:2: error: F-5 is not a tone of the speaker's palette; the melody takes " + upper}},
      {"a palette note in another voice's column",
       "pattern p\n  A-6 ... | A-1 ...\n  ... A-1 | ... ...\n  ... ... | ... E-6\n"
       "order\n  p loop\n",
       shape(12, 12),
       {"t.score:3: error: A-1 is a bass tone; the higher voice takes " + upper,
        "t.score:4: error: E-6 is an upper tone; the middle voice takes D-4 E-4 G-4 A-4 B-4 C-5"}},
      {"not a note at all",
       "pattern p\n  H-4 ... | A-1 ...\n  A-6 ... | a-1 ...\norder\n  p loop\n",
       shape(8, 8),
       {"t.score:2: error: 'H-4' is not a note (a letter A-G, '-' or '#', an octave: 'C#5'), nor "
        "'...' (hold) or '---' (rest)",
        "t.score:3: error: 'a-1' is not a note (a letter A-G, '-' or '#', an octave: 'C#5'), nor "
        "'...' (hold) or '---' (rest)"}},
      {"a row without its bar, or with a field too many",
       "pattern p\n  A-6 ... A-1 ...\n  A-6 ... | A-1 ... ...\norder\n  p loop\n",
       shape(8, 8),
       {"t.score:2: error: a row is 'MELODY HIGHER | BASS MIDDLE': four fields, with a '|' "
        "between the upper and the lower voices",
        "t.score:3: error: a row is 'MELODY HIGHER | BASS MIDDLE': four fields, with a '|' "
        "between the upper and the lower voices"}},
      {"the higher voice below the melody, also when the melody moves above it later",
       "pattern p\n  A-6 E-6 | A-1 ...\n  --- ... | ... ...\n  C-7 ... | ... ...\n"
       "order\n  p loop\n",
       shape(12, 12),
       {"t.score:2: error: the higher voice's E-6 (904) is below the melody's A-6 (677): tick 2 "
        "holds the melody or a higher voice",
        "t.score:4: error: the higher voice's E-6 (904) is below the melody's C-7 (570): tick 2 "
        "holds the melody or a higher voice"}},
      {"patterns defined twice, empty, or missing",
       "pattern p\n  A-6 ... | A-1 ...\npattern p\n  A-6 ... | A-1 ...\npattern e\n"
       "order\n  p q loop\n",
       shape(4, 4),
       {"t.score:3: error: pattern 'p' is already defined at line 1",
        "t.score:5: error: pattern 'e' has no rows", "t.score:7: error: no pattern is named 'q'"}},
      {"rows before any pattern, a bad pattern name, a bad repeat",
       "  A-6 ... | A-1 ...\npattern a.b\npattern p\n  A-6 ... | A-1 ...\norder\n  p*0 p loop\n",
       shape(4, 4),
       {"t.score:1: error: expected 'pattern NAME' or 'order' before the first row",
        "t.score:2: error: a pattern starts with 'pattern NAME', NAME of letters, digits, '_' "
        "and '-'",
        "t.score:6: error: 'p*0': a repeat is NAME*COUNT, COUNT from 1 to 999"}},
      {"no order list",
       "pattern p\n  A-6 ... | A-1 ...\n",
       shape(4, 4),
       {"t.score:2: error: the score has no order list ('order' and the patterns to play)"}},
      {"two order lists, two loop marks",
       "pattern p\n  A-6 ... | A-1 ...\norder\n  p loop\norder\n  loop\n",
       shape(4, 4),
       {"t.score:5: error: the score has a second order list; the first is at line 3",
        "t.score:6: error: the loop's end is marked twice; the first mark is at line 4"}},
      {"no loop mark",
       "pattern p\n  A-6 ... | A-1 ...\norder\n  p\n",
       shape(4, 4),
       {"t.score:3: error: the order list has no 'loop' mark where the played loop ends (after 1 "
        "row)"}},
      {"a loop of the wrong length",
       "pattern p\n  A-6 ... | A-1 ...\norder\n  p p\n  loop\n  p\n",
       shape(4, 12),
       {"t.score:5: error: the played loop is 2 rows long; it must be 1 row (4 ticks)"}},
      {"a track of the wrong length",
       "pattern p\n  A-6 ... | A-1 ...\norder\n  p loop p*2\n",
       shape(4, 8),
       {"t.score:3: error: the order list plays 3 rows; the track is 2 rows (8 ticks)"}},
      {"a track that ends mid-cell needs its last row cut",
       "pattern p\n  A-6 ... | A-1 ...\norder\n  p loop p\n",
       shape(4, 6),
       {"t.score:2: error: the track ends 2 ticks into its last cell: write its last row with "
        "the upper half only, like 'A-6 ... |'"}},
      {"only the last row may be cut",
       "pattern a\n  A-6 ... |\n  A-6 ... | A-1 ...\npattern b\n  E-6 ... |\norder\n  a loop b\n",
       shape(8, 10),
       {"t.score:2: error: only the track's last row may be cut to its upper half"}},
      {"a track that ends on a whole cell has no cut row",
       "pattern p\n  A-6 ... | A-1 ...\n  A-6 ... |\norder\n  p loop\n",
       shape(8, 8),
       {"t.score:3: error: the track ends on a whole cell: its last row must not be cut"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CompiledScore score = compile_score(c.text, "t.score", c.shape);
    EXPECT_EQ(score.errors, c.errors);
    EXPECT_TRUE(score.divisors.empty());
  }
}

TEST(ScoreCompiler, HostileScoresAreRefusedQuicklyInLittleMemory) {
  // A 262 KB score whose repeats ask for billions of rows (it reached 18 GB resident when the
  // order list was expanded before its length was checked), and 128k patterns (31 s when each
  // name was checked against all before it).
  std::string repeats = "pattern p\n";
  for (int i = 0; i < 64; ++i) repeats += "  A-6 ... | A-1 ...\n";
  repeats += "order\n  loop\n";
  while (repeats.size() < 262000) repeats += "  p*999 p*999 p*999 p*999 p*999\n";
  std::string patterns;
  for (int i = 0; i < 131072; ++i) {
    patterns += "pattern p";
    patterns += std::to_string(i);
    patterns += "\n  A-6 ... | A-1 ...\n";
  }
  patterns += "order\n  p0 loop p1\n";
  struct Case {
    const char* name;
    const std::string& text;
    std::string error;
  };
  std::string patterns_error = "t.score:";
  patterns_error += std::to_string(2 * 131072 + 1);
  patterns_error += ": error: the order list plays 2 rows; the track is 1 row";
  const Case cases[] = {
      {"repeats", repeats, "error: the order list plays 2604432960 rows"},
      {"patterns", patterns, patterns_error},
  };
  for (const Case& c : cases) {
    // The processor time the compiler takes, not the wall clock's: on a busy machine (the
    // tests run in parallel, under the sanitizers too) the wall clock measures the others.
    const std::clock_t start = std::clock();
    const CompiledScore score = compile_score(c.text, "t.score", shape(4, 4));
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    ASSERT_EQ(score.errors.size(), 1u) << c.name;
    EXPECT_NE(score.errors[0].find(c.error), std::string::npos)
        << c.name << ": " << score.errors[0];
    // The quadratic ways these cases once took were 31 s and more.
    EXPECT_LT(seconds, sanitized_build ? 8.0 : 2.0) << c.name;
  }
}

TEST(ScoreCompiler, LoopMustSoundTheWholePalette) {
  const char* text = "pattern p\n  A-6 C-7 | A-1 C-5\n  --- --- | D#2 ---\norder\n  p loop\n";
  const CompiledScore score = compile_score(text, "t.score", {8, 8, true});
  EXPECT_EQ(score.errors.size(), 30u - 6u);  // it sounds A-6 C-7 A-1 C-5 D#2 and silence
  const auto has = [&](const std::string& message) {
    return std::find(score.errors.begin(), score.errors.end(), message) != score.errors.end();
  };
  EXPECT_TRUE(
      has("t.score:4: error: the played loop never sounds C-1 (36157); it must use every "
          "divisor of the palette"));
  EXPECT_FALSE(
      has("t.score:4: error: the played loop never sounds silence (18); it must use "
          "every divisor of the palette"));
  EXPECT_FALSE(
      has("t.score:4: error: the played loop never sounds D#2 (15297); it must use every "
          "divisor of the palette"));
}

struct TrackCase {
  const char* name;
  std::vector<uint16_t> track;
  std::vector<std::string> messages;
};

TEST(MusicTrackRules, CatchEachBrokenRule) {
  const TrackShape small = shape(8, 10);
  const TrackCase cases[] = {
      {"a good track", {677, 570, 21694, 2281, 18, 1355, 2281, 2281, 904, 904}, {}},
      {"the wrong length", {677, 570, 21694, 2281}, {"the track has 4 entries; it must have 10"}},
      {"an entry of 0 and one outside the palette",
       {677, 0, 21694, 2281, 18, 1355, 2281, 2281, 904, 1000},
       {"entry 1 is 0, not a divisor of the palette",
        "entry 9 is 1000, not a divisor of the palette"}},
      {"lower tones in the upper half, upper tones in the lower half",
       {21694, 570, 21694, 2281, 677, 677, 904, 904, 904, 2711},
       {"cell 0 (entries 0-3): tick 1 is A-1 (21694), but ticks 1-2 carry the melody, a higher "
        "voice or silence",
        "cell 1 (entries 4-7): tick 3 is E-6 (904), but ticks 3-4 carry the bass, a middle voice "
        "or silence",
        "cell 2 (entries 8-11): tick 2 is A-4 (2711), but ticks 1-2 carry the melody, a higher "
        "voice or silence"}},
      {"tick 2 below tick 1",
       {570, 677, 21694, 2281, 18, 18, 18, 18, 904, 904},
       {"cell 0 (entries 0-3): tick 2 is A-6 (677), below the melody's C-7 (570) on tick 1: tick 2 "
        "holds the melody or a higher voice"}},
      {"the bass on tick 4 only, or a middle tone on tick 3 with another on tick 4",
       {677, 677, 18, 21694, 677, 677, 2281, 2711, 904, 904},
       {"cell 0 (entries 0-3): tick 4 is the bass's A-1 (21694) but tick 3 is silence (18): the "
        "bass sounds on tick 3 and may hold into tick 4",
        "cell 1 (entries 4-7): tick 3 is the middle voice's C-5 (2281) but tick 4 is A-4 (2711): a "
        "middle voice that takes the bass's tick keeps its own"}},
      {"two different bass tones in one cell",
       {677, 677, 21694, 24350, 18, 18, 18, 18, 18, 18},
       {"cell 0 (entries 0-3): tick 4 is the bass's G-1 (24350) but tick 3 is A-1 (21694): the "
        "bass "
        "sounds on tick 3 and may hold into tick 4"}},
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_music_track(c.track, small), c.messages);
  }
}

// The tune as the build compiles it.
class LanternRoad : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = std::string(VGAINTRO_SOURCE_DIR) + "/assets/music/lantern_road.score";
    score_ = new CompiledScore(compile_score(read_text(path), path));
  }
  static void TearDownTestSuite() {
    delete score_;
    score_ = nullptr;
  }
  static const CompiledScore* score_;
};
const CompiledScore* LanternRoad::score_ = nullptr;

TEST_F(LanternRoad, CompilesToTheTrackTheMachinePlays) {
  ASSERT_EQ(score_->errors, std::vector<std::string>{});
  const std::vector<uint16_t>& track = score_->divisors;
  ASSERT_EQ(track.size(), music_track_entries);
  EXPECT_EQ(check_music_track(track), std::vector<std::string>{});

  // The rules once more, from the palette's bands as the format defines them.
  std::set<uint16_t> bass, middle, upper, all{silence_divisor};
  for (const ExpectedTone& t : expected_bass) {
    bass.insert(t.divisor);
  }
  for (const ExpectedTone& t : expected_middle) {
    middle.insert(t.divisor);
  }
  for (const ExpectedTone& t : expected_upper) {
    upper.insert(t.divisor);
  }
  all.insert(bass.begin(), bass.end());
  all.insert(middle.begin(), middle.end());
  all.insert(upper.begin(), upper.end());
  const std::set<uint16_t> loop(track.begin(), track.begin() + music_loop_entries);
  EXPECT_EQ(loop, all);
  const std::set<uint16_t> stored(track.begin(), track.end());
  EXPECT_EQ(stored, all);
  auto upper_or_silent = [&](uint16_t d) { return d == silence_divisor || upper.count(d); };
  for (size_t cell = 0; cell * 4 < track.size(); ++cell) {
    SCOPED_TRACE(cell);
    const uint16_t* t = &track[cell * 4];
    ASSERT_TRUE(upper_or_silent(t[0]) && upper_or_silent(t[1]));
    if (t[0] != silence_divisor && t[1] != silence_divisor) {
      ASSERT_LE(t[1], t[0]);
    }
    if (cell * 4 + 2 >= track.size()) {
      break;  // the last cell ends after its upper half
    }
    ASSERT_TRUE(t[2] == silence_divisor || bass.count(t[2]) || middle.count(t[2]));
    ASSERT_TRUE(t[3] == silence_divisor || bass.count(t[3]) || middle.count(t[3]));
    if (bass.count(t[3])) {
      ASSERT_EQ(t[2], t[3]);
    }
    if (middle.count(t[2])) {
      ASSERT_EQ(t[3], t[2]);
    }
  }
}

TEST_F(LanternRoad, HasAMelodyThroughoutAndTheStoredPartGoesOn) {
  const std::vector<uint16_t>& track = score_->divisors;
  ASSERT_EQ(track.size(), music_track_entries);
  // Apart from the groove that opens the intro and returns before the loop, some voice sounds
  // on the upper ticks in every bar (32 cells) of the loop and of the stored part.
  size_t silent_bars = 0;
  for (size_t bar = 0; bar * 128 < track.size(); ++bar) {
    bool melody = false;
    for (size_t i = bar * 128; i < std::min(track.size(), bar * 128 + 128); i += 4) {
      melody = melody || track[i] != silence_divisor;
    }
    silent_bars += !melody;
  }
  EXPECT_LE(silent_bars, 2u);
  // The stored part is music, not padding: most of the palette, and no long run of one value.
  const std::set<uint16_t> stored(track.begin() + music_loop_entries, track.end());
  EXPECT_GE(stored.size(), 25u);
  size_t run = 1, longest = 1;
  for (size_t i = music_loop_entries + 1; i < track.size(); ++i) {
    run = track[i] == track[i - 1] ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 8u);
}
