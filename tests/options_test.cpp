// The command line: what it accepts, and the one-line errors for what it does not.
#include "app/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "program_runner.h"

namespace {

TEST(Options, AcceptedForms) {
  std::string error;
  const std::optional<Options> o = parse_options(
      {"--headless", "--shot", "100:a.png", "--shot=7862:B.PNG", "--key-at", "7863", "--wav=s.WAV"},
      error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->front_end, FrontEnd::headless);
  ASSERT_EQ(o->shots.size(), 2u);
  EXPECT_EQ(o->shots[0].pass, 100);
  EXPECT_EQ(o->shots[0].path, "a.png");
  EXPECT_EQ(o->shots[1].pass, 7862);
  EXPECT_EQ(o->shots[1].kind, ShotKind::picture);
  const std::optional<Options> memory =
      parse_options({"--terminal", "--memory-shot", "2000:m.png", "--shot", "3:s.png"}, error);
  ASSERT_TRUE(memory) << error;
  ASSERT_EQ(memory->shots.size(), 2u);
  EXPECT_EQ(memory->shots[0].kind, ShotKind::text_memory);
  EXPECT_EQ(memory->shots[0].pass, 2000);
  EXPECT_EQ(memory->shots[1].kind, ShotKind::picture);
  EXPECT_EQ(o->key_at_pass, 7863);
  EXPECT_EQ(o->wav_path, "s.WAV");

  // -h is --help; a switch given twice means what it means once; a record pattern with %0Nd.
  EXPECT_TRUE(parse_options({"-h"}, error)->help);
  EXPECT_TRUE(parse_options({"--mute", "--mute", "--window", "--window"}, error)->mute) << error;
  EXPECT_EQ(parse_options({"--record=f/%05d.png"}, error)->record->kind, RecordKind::png_frames);
  // The picture's look and the speaker's sound, where they have a use.
  const std::optional<Options> looks =
      parse_options({"--record", "v.mp4", "--look", "crt", "--speaker=cone"}, error);
  ASSERT_TRUE(looks) << error;
  EXPECT_EQ(looks->look, PictureLook::crt);
  EXPECT_EQ(looks->speaker, SpeakerSound::cone);
  EXPECT_EQ(parse_options({"--headless", "--wav", "s.wav", "--speaker", "cone"}, error)->speaker,
            SpeakerSound::cone)
      << error;
  EXPECT_EQ(parse_options({"--window", "--look", "crt", "--memory-shot", "3:m.png"}, error)->look,
            PictureLook::crt)
      << error;
  // The defaults named are the defaults, anywhere.
  EXPECT_EQ(parse_options({"--terminal", "--look", "sharp", "--speaker", "flat"}, error)->look,
            PictureLook::sharp)
      << error;
  // --help and --version win over what the rest of the line would refuse.
  EXPECT_TRUE(parse_options({"--export-assets", "d", "--headless", "--help"}, error)->help);
}

// A moment given in seconds is the pass nearest to it, as the web page's #t= is.
TEST(Options, StartAtTakesAPassOrAMomentInSeconds) {
  struct Case {
    const char* value;
    int32_t pass;
  };
  const Case cases[] = {{"4262", 4262}, {"60.8s", 4261}, {"42.8s", 3000}, {"0s", 0},
                        {"0.007s", 0},  {"0.008s", 1},   {"112.1s", 7857}};
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Options> o = parse_options({"--headless", "--start-at", c.value}, error);
    ASSERT_TRUE(o) << c.value << ": " << error;
    EXPECT_EQ(o->start_at_pass, c.pass) << c.value;
  }
}

TEST(Options, MistakesAreOneClearLine) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus' (try --help)"},
      {{"-x"}, "unknown option '-x' (try --help)"},
      {{"--shot"}, "option --shot needs a value"},
      {{"--shot", "7863:a.png"}, "--shot takes P:FILE.png with P from 0 to 7862, not '7863:a.png'"},
      {{"--shot", "12"}, "--shot takes P:FILE.png with P from 0 to 7862, not '12'"},
      {{"--shot", "x:a.png"}, "--shot takes P:FILE.png with P from 0 to 7862, not 'x:a.png'"},
      {{"--shot", "5:"}, "--shot takes P:FILE.png with P from 0 to 7862, not '5:'"},
      {{"--key-at", "-1"}, "--key-at takes P from 0 to 7863, not '-1'"},
      {{"--key-at", "7864"}, "--key-at takes P from 0 to 7863, not '7864'"},
      {{"--key-at", "12x"}, "--key-at takes P from 0 to 7863, not '12x'"},
      {{"--scale", "9"}, "--scale takes N from 1 to 8, not '9'"},
      {{"--start-at", "113s"},
       "--start-at takes P from 0 to 7862, not '113s' (nor a time in seconds, as 60.8s)"},
      {{"--start-at", "1.s"},
       "--start-at takes P from 0 to 7862, not '1.s' (nor a time in seconds, as 60.8s)"},
      {{"--start-at", "-1s"},
       "--start-at takes P from 0 to 7862, not '-1s' (nor a time in seconds, as 60.8s)"},
      {{"--headless=yes"}, "option --headless takes no value"},
      {{"--wav"}, "option --wav needs a value"},
      {{"--trace", ""}, "--trace takes FILE, not ''"},
      // A name whose ending says another format than the one written.
      {{"--shot", "5:x.txt"}, "--shot takes P:FILE.png with P from 0 to 7862, not '5:x.txt'"},
      {{"--shot", "5:.png"}, "--shot takes P:FILE.png with P from 0 to 7862, not '5:.png'"},
      {{"--memory-shot", "7863:a.png"},
       "--memory-shot takes P:FILE.png with P from 0 to 7862, not '7863:a.png'"},
      {{"--memory-shot", "5:x.txt"},
       "--memory-shot takes P:FILE.png with P from 0 to 7862, not '5:x.txt'"},
      {{"--wav", "x.mp3"}, "--wav takes FILE.wav, not 'x.mp3'"},
      {{"--record", ".mp4"},
       "--record takes FILE.mp4, FILE.mkv, FILE%05d.png or FILE.wav, not '.mp4'"},
      {{"--record", "50%off/f%05d.png"},
       "--record FILE.png: a % that is not the frame number is written %% (as in "
       "50%%off/f%05d.png), not '50%off/f%05d.png'"},
      {{"--record", "f%3d.png"},
       "--record FILE.png needs one %d or %0Nd in the file name for the frame number (e.g. "
       "frames/%05d.png), not "
       "'f%3d.png'"},
      // An option with one value, given twice.
      {{"--wav", "a.wav", "--wav", "b.wav"}, "option --wav may be given only once"},
      {{"--trace", "a", "--trace=b"}, "option --trace may be given only once"},
      {{"--key-at", "5", "--key-at", "6"}, "option --key-at may be given only once"},
      {{"--record", "a.mp4", "--record", "b.mp4"}, "option --record may be given only once"},
      {{"--scale", "2", "--scale", "3"}, "option --scale may be given only once"},
      // An option that the chosen mode has no use for.
      {{"--export-assets", "d", "--headless"},
       "--export-assets plays nothing, so --headless has no use with it"},
      {{"--shot", "1:a.png", "--export-assets", "d"},
       "--export-assets plays nothing, so --shot has no use with it"},
      {{"--export-assets", "d", "--mute"},
       "--export-assets plays nothing, so --mute has no use with it"},
      {{"--terminal", "--fullscreen"}, "--fullscreen is for the window only"},
      {{"--headless", "--scale", "2"}, "--scale is for the window and video recordings only"},
      {{"--record", "x.wav", "--scale", "2"},
       "--scale is for the window and video recordings only (a WAV has no picture)"},
      {{"--record", "f%d.png", "--scale", "2"},
       "--scale is for the window and video recordings only (PNG frames are the 720 x 400 dots, "
       "one pixel each)"},
      {{"--look", "tv"}, "--look takes sharp or crt, not 'tv'"},
      {{"--speaker", "Cone"}, "--speaker takes flat or cone, not 'Cone'"},
      {{"--terminal", "--look", "crt"},
       "--look crt is for the window and videos: the terminal player shows cells, not dots"},
      {{"--headless", "--look", "crt"},
       "--look crt is for the window and videos: the headless run shows nothing"},
      {{"--record", "f%d.png", "--look", "crt"},
       "--look crt is for the window and videos: PNG frames are the machine's pictures, dot for "
       "dot"},
      {{"--record", "x.wav", "--look", "crt"},
       "--look crt is for the window and videos: a WAV has no picture"},
      {{"--record", "x.mp4", "--lossless", "--look", "crt"},
       "--lossless is the machine's 720 x 400 dots as they are: it takes no --scale, --yuv444 or "
       "--look crt"},
      {{"--record", "x.mp4", "--look", "crt", "--shot", "3:a.png"},
       "--shot saves the machine's own picture, dot for dot: it takes no --look crt"},
      {{"--headless", "--speaker", "cone"},
       "--speaker cone shapes the sound, and the headless run makes none (add --wav)"},
      {{"--window", "--mute", "--speaker", "cone"},
       "--speaker cone shapes the sound, and --mute plays none (add --wav)"},
      {{"--record", "f%d.png", "--speaker", "cone"},
       "--speaker cone shapes the sound, and PNG frames have none (add --wav)"},
      {{"--headless", "--mute"},
       "--mute is for the window and the terminal (the headless run and the recorder play no "
       "sound)"},
      // Two outputs in one file.
      {{"--shot", "2:same.png", "--trace", "same.png"},
       "--shot and --trace would both write 'same.png'"},
      {{"--wav", "same.wav", "--trace", "./same.wav"},
       "--wav and --trace would both write './same.wav'"},
      {{"--shot", "1:a.png", "--shot", "2:x/../a.png"},
       "--shot and --shot would both write 'x/../a.png'"},
      {{"--shot", "1:a.png", "--memory-shot", "1:a.png"},
       "--shot and --memory-shot would both write 'a.png'"},
      {{"--record", "s.wav", "--wav", "s.wav"}, "--wav and --record would both write 's.wav'"},
      {{"--record", "f%03d.png", "--shot", "3:f003.png"},
       "--shot would write 'f003.png', one of the frames of --record"},
      // What was typed comes back escaped: a control character neither breaks the line nor
      // reaches the terminal.
      {{"--\x1b[2J\x9b"}, "unknown option '--\\x1B[2J\\x9B' (try --help)"},
      {{"--key-at", "1\n2"}, "--key-at takes P from 0 to 7863, not '1\\n2'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_options(c.arguments, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Options, OneFileByTwoNamesIsOneOutput) {
  const ScratchFolder scratch;
  std::filesystem::create_directory(scratch.path() / "real");
  std::filesystem::create_directory_symlink(scratch.path() / "real", scratch.path() / "link");
  std::string error;
  EXPECT_FALSE(parse_options(
      {"--shot", "1:" + scratch / "real/a.png", "--shot", "2:" + scratch / "link/a.png"}, error));
  EXPECT_EQ(error, "--shot and --shot would both write '" + scratch / "link/a.png" + "'");
  EXPECT_TRUE(parse_options(
      {"--shot", "1:" + scratch / "real/a.png", "--shot", "2:" + scratch / "link/b.png"}, error))
      << error;
}

TEST(Options, ControlCharactersAreEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, ümlauts and ░▒▓", "plain text, ümlauts and ░▒▓"},
      {"a\nb\tc\rd", "a\\nb\\tc\\x0Dd"},
      {std::string("nul\0", 4) + "\x7f", "nul\\x00\\x7F"},
      {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
      // C1 controls, written as UTF-8 or as lone bytes; U+00A0 is the first character after them.
      {"\xc2\x9b"
       "2J \xc2\xa0",
       "\\xC2\\x9B2J \xc2\xa0"},
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate.
      {"\x80 \xe2\x94 \xc0\xaf \xed\xa0\x80", "\\x80 \\xE2\\x94 \\xC0\\xAF \\xED\\xA0\\x80"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(escape_control_characters(text), shown);
}

TEST(Options, UnwritableOutputFailsBeforeTheShow) {
  std::string error;
  const std::optional<Options> o =
      parse_options({"--shot", "1:/nonexistent-folder/a.png", "--shot", "2:/tmp/b.png"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_FALSE(check_outputs(*o, error));
  EXPECT_EQ(error, "/nonexistent-folder/a.png: No such file or directory");
}

// The program itself: a mistake is exit status 2 with one line on standard error, before
// anything is written.
TEST(Options, ProgramRefusesBeforeWritingAnything) {
  const ScratchFolder scratch;
  const std::string a = scratch / "a.wav", b = scratch / "b.wav", same = scratch / "same.png";
  const std::vector<std::string> cases[] = {
      {"--export-assets", scratch / "bank", "--headless"},
      {"--headless", "--key-at", "5", "--wav", a, "--wav", b},
      {"--headless", "--key-at", "5", "--shot", "2:" + same, "--trace", same},
      {"--headless", "--key-at", "5", "--shot", "5:" + scratch / "x.txt"},
      {"--record", scratch / "f%3d.png", "--key-at", "5"},
      {"--\x1b[2J\n"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    const ProgramResult result = run_vgaintro(arguments, scratch);
    EXPECT_EQ(result.exit_code, 2) << arguments[0] << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.starts_with("vgaintro: ")) << result.err;
    EXPECT_TRUE(std::none_of(result.err.begin(), result.err.end() - 1, [](char c) {
      return c >= 0 && c < 0x20;
    })) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{}) << arguments[0];
  }
}

TEST(Options, HelpAndVersion) {
  const ScratchFolder scratch;
  const ProgramResult help = run_vgaintro({"-h"}, scratch);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out, help_text());
  std::string line;
  for (const char c : help.out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    EXPECT_LE(line.size(), 80u) << line;
    line.clear();
  }
  // Each option begins a line, and two spaces at least part it from its description.
  for (const OptionRow& row : option_table()) {
    const std::string label = "\n  " + option_label(row);
    const bool own_line = help.out.find(label + "\n") != std::string::npos;
    EXPECT_TRUE(own_line || help.out.find(label + "  ") != std::string::npos) << row.name;
  }

  // The GNU form: the name and version, then the copyright and the licence.
  const ProgramResult version = run_vgaintro({"--version"}, scratch);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(version.out.starts_with(std::string("vgaintro ") + program_version + "\n"))
      << version.out;
  EXPECT_NE(version.out.find("\nLicense GPLv2+"), std::string::npos) << version.out;
}

}  // namespace
