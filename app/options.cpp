#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "app/loader.h"
#include "files/output_file.h"

const char program_version[] = VGAINTRO_VERSION;

const char outputs_rule[] =
    "The outputs of a run (`--record`, `--shot`, `--memory-shot`, `--wav`, `--trace`) are all or "
    "none. Each is written under a temporary name beside the file it becomes (for a link to a "
    "file, beside its target), and they take their names together when the run ends well: at "
    "the show's end, by a key, by `--key-at` or by closing the window. A run that fails (an "
    "output that cannot be written, a `--shot` of a pass the show did not reach) or that a "
    "signal interrupts (SIGINT, which Ctrl+C sends where the show does not take it as a key, "
    "SIGTERM, SIGHUP or SIGQUIT) leaves none of them, not even those already complete, says so "
    "on standard error and ends with exit status 1; a file that had one of their names is left "
    "as it was. A device, a FIFO or standard output is written into as the show runs: an "
    "interrupted run leaves it cut short.";

namespace {

std::optional<int32_t> parse_whole_number(const std::string& text, int32_t lowest,
                                          int32_t highest) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end || value < lowest || value > highest) return std::nullopt;
  return value;
}

// A pass, or a moment of the show in seconds ("60.8s") as the pass nearest to it.
std::optional<int32_t> parse_moment(const std::string& text, int32_t lowest, int32_t highest) {
  if (!text.ends_with('s')) return parse_whole_number(text, lowest, highest);
  const std::string seconds = text.substr(0, text.size() - 1);
  const size_t point = seconds.find('.');
  const auto digits = [](std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(std::string_view(seconds).substr(0, point)) ||
      (point != std::string::npos && !digits(std::string_view(seconds).substr(point + 1))) ||
      seconds.size() > 12) {
    return std::nullopt;
  }
  const double pass = std::round(std::stod(seconds) * frame_rate_hz);
  if (pass < lowest || pass > highest) return std::nullopt;
  return static_cast<int32_t>(pass);
}

// "--key-at takes P from 0 to 7863, not '-1'"
std::string number_error(const OptionRow& row, const std::string& value) {
  return std::string(row.name) + " takes " + row.value + " from " + std::to_string(row.lowest) +
         " to " + std::to_string(row.highest) + ", not '" + value + "'";
}

std::string value_error(const OptionRow& row, const std::string& value) {
  return std::string(row.name) + " takes " + row.value + ", not '" + value + "'";
}

bool choose(Options& options, FrontEnd front_end, const OptionRow& row, std::string& error) {
  if (options.front_end != FrontEnd::automatic && options.front_end != front_end) {
    error = std::string("choose one of --window, --terminal, --headless and --record, not also ") +
            row.name;
    return false;
  }
  options.front_end = front_end;
  return true;
}

bool path_value(const OptionRow& row, const std::string& value, std::string& error) {
  if (value.empty() || (row.extensions != nullptr && !has_extension(value, row.extensions))) {
    error = value_error(row, value);
    return false;
  }
  return true;
}

// Which of the row's words `value` is; nullopt, with "--look takes sharp or crt, not 'x'".
std::optional<size_t> choose_word(const OptionRow& row, const std::string& value,
                                  std::string& error) {
  const std::vector<std::string> words = choice_words(row);
  const auto found = std::find(words.begin(), words.end(), value);
  if (found != words.end()) return static_cast<size_t>(found - words.begin());
  error = std::string(row.name) + " takes ";
  for (size_t i = 0; i < words.size(); ++i) {
    error += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  }
  error += ", not '" + value + "'";
  return std::nullopt;
}

// "P:FILE.png" of --shot and --memory-shot.
bool add_shot(Options& o, const OptionRow& row, const std::string& value, ShotKind kind,
              std::string& error) {
  const size_t colon = value.find(':');
  const std::optional<int32_t> pass =
      colon == std::string::npos
          ? std::nullopt
          : parse_whole_number(value.substr(0, colon), row.lowest, row.highest);
  const std::string path = colon == std::string::npos ? "" : value.substr(colon + 1);
  if (!pass || !has_extension(path, row.extensions)) {
    error = std::string(row.name) + " takes " + row.value + " with P from " +
            std::to_string(row.lowest) + " to " + std::to_string(row.highest) + ", not '" + value +
            "'";
    return false;
  }
  o.shots.push_back({*pass, path, kind});
  return true;
}

// Read at start-up: the ranges of the passes come from the scene table.
const OptionRow option_rows[] = {
    // --- front-ends ---
    {.name = "--window",
     .group = OptionGroup::front_ends,
     .description = "the window, with sound; without a display: \"no display found\" on "
                    "standard error, exit status 1",
     .apply = [](Options& o, const OptionRow& row, const std::string&,
                 std::string& error) { return choose(o, FrontEnd::window, row, error); }},
    {.name = "--terminal",
     .group = OptionGroup::front_ends,
     .description = "the terminal player: the 80 x 25 cells in ANSI colours, in this terminal",
     .apply = [](Options& o, const OptionRow& row, const std::string&,
                 std::string& error) { return choose(o, FrontEnd::terminal, row, error); }},
    {.name = "--headless",
     .group = OptionGroup::front_ends,
     .description = "run the whole show at full speed with no picture or sound; only the "
                    "farewell is printed",
     .apply = [](Options& o, const OptionRow& row, const std::string&,
                 std::string& error) { return choose(o, FrontEnd::headless, row, error); }},
    {.name = "--record",
     .value = "FILE",
     .group = OptionGroup::front_ends,
     .description = "render the run, faster than real time, to `FILE.mp4` or `FILE.mkv` "
                    "(H.264 video and AAC sound, through ffmpeg), `FILE%05d.png` (every frame "
                    "as a 720 x 400 PNG, numbered from 0; `%d` or `%0Nd`) or `FILE.wav` (the "
                    "sound)",
     .completion = ValueCompletion::file,
     .extensions = "mp4|mkv|wav|png",
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           if (!choose(o, FrontEnd::record, row, error)) return false;
           o.record = record_target_for(value, error);
           return o.record.has_value();
         }},
    {.name = "--mute",
     .group = OptionGroup::front_ends,
     .description = "no sound in the window or the terminal (no audio device is opened)",
     .apply =
         [](Options& o, const OptionRow&, const std::string&, std::string&) {
           o.mute = true;
           return true;
         }},
    {.name = "--scale",
     .value = "N",
     .group = OptionGroup::front_ends,
     .description = "a window of 720N x 540N (without it 1280 x 960, smaller on a smaller "
                    "screen); a video of 720N x 540N (without it 1440 x 1080); N from 1 to 8",
     .completion = ValueCompletion::number,
     .lowest = 1,
     .highest = max_scale,
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           const std::optional<int32_t> scale = parse_whole_number(value, row.lowest, row.highest);
           if (!scale) error = number_error(row, value);
           o.scale = scale.value_or(0);
           return scale.has_value();
         }},
    {.name = "--yuv444",
     .group = OptionGroup::front_ends,
     .description = "a video in H.264 High 4:4:4, every dot in its own colour (without it "
                    "High 4:2:0, which every player takes, where coloured edges blur a little)",
     .apply =
         [](Options& o, const OptionRow&, const std::string&, std::string&) {
           o.encoding = VideoEncoding::chroma_444;
           return true;
         }},
    {.name = "--lossless",
     .group = OptionGroup::front_ends,
     .description = "a video of the machine's frames exactly, for an archival master: 720 x 400 "
                    "lossless VP9 in RGB with 20:27 dots (players show 4:3), which ffmpeg, "
                    "players and browsers decode to the same colours",
     .apply =
         [](Options& o, const OptionRow&, const std::string&, std::string&) {
           o.lossless = true;
           return true;
         }},
    {.name = "--fps",
     .value = "N",
     .group = OptionGroup::front_ends,
     .description = "a recording at N frames a second (24 to 70) instead of the machine's "
                    "70.086: each frame is the newest of the machine's due at its time, the "
                    "others are left out; the sound is unchanged",
     .completion = ValueCompletion::number,
     .lowest = 24,
     .highest = 70,
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           const std::optional<int32_t> fps = parse_whole_number(value, row.lowest, row.highest);
           if (!fps) error = number_error(row, value);
           o.fps = fps.value_or(0);
           return fps.has_value();
         }},
    {.name = "--fullscreen",
     .group = OptionGroup::front_ends,
     .description = "start the window fullscreen (F11 or Alt+Enter toggles)",
     .apply =
         [](Options& o, const OptionRow&, const std::string&, std::string&) {
           o.fullscreen = true;
           return true;
         }},
    {.name = "--look",
     .value = "sharp|crt",
     .group = OptionGroup::front_ends,
     .description = "the picture in the window and in a video: `sharp` (without it) the "
                    "machine's dots, enlarged without a blur; `crt` as a VGA colour monitor "
                    "showed them, with scan lines, an aperture grille, a soft glow and rounded "
                    "corners (not with --shot, --lossless or PNG frames, which are the machine's "
                    "pictures dot for dot)",
     .completion = ValueCompletion::choice,
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           const std::optional<size_t> word = choose_word(row, value, error);
           o.look = word == 1 ? PictureLook::crt : PictureLook::sharp;
           return word.has_value();
         }},
    {.name = "--speaker",
     .value = "flat|cone",
     .group = OptionGroup::front_ends,
     .description = "the sound in the window, the terminal, --wav and recordings: `flat` "
                    "(without it) the speaker's exact signal; `cone` as a PC's small speaker "
                    "sounded in its case, its low cut-off and resonance, the case's colouring "
                    "and the high roll-off",
     .completion = ValueCompletion::choice,
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           const std::optional<size_t> word = choose_word(row, value, error);
           o.speaker = word == 1 ? SpeakerSound::cone : SpeakerSound::flat;
           return word.has_value();
         }},
    // --- outputs ---
    {.name = "--shot",
     .value = "P:FILE.png",
     .group = OptionGroup::outputs,
     .description = "save the 720 x 400 picture right after pass P (0 to 7862) as a PNG; "
                    "repeatable",
     .completion = ValueCompletion::pass_and_file,
     .extensions = "png",
     .lowest = 0,
     .highest = show_facts().last_pass,
     .repeatable = true,
     .apply = [](Options& o, const OptionRow& row, const std::string& value,
                 std::string& error) { return add_shot(o, row, value, ShotKind::picture, error); }},
    {.name = "--memory-shot",
     .value = "P:FILE.png",
     .group = OptionGroup::outputs,
     .description = "save the whole text memory right after pass P (0 to 7862) as a PNG: the "
                    "32768 cells in the adapter's font and colours, 9 x 16 dots each, in rows "
                    "of the row length (twice the CRTC Offset), with the parts the upper and "
                    "lower regions of the screen show outlined and labelled, and the registers "
                    "in a text chunk; repeatable",
     .completion = ValueCompletion::pass_and_file,
     .extensions = "png",
     .lowest = 0,
     .highest = show_facts().last_pass,
     .repeatable = true,
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           return add_shot(o, row, value, ShotKind::text_memory, error);
         }},
    {.name = "--wav",
     .value = "FILE.wav",
     .group = OptionGroup::outputs,
     .description = "write the speaker's sound of the run, 48 kHz 16-bit mono, from its start "
                    "(power-on, or the pass of --start-at) to its end",
     .completion = ValueCompletion::file,
     .extensions = "wav",
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           o.wav_path = value;
           return path_value(row, value, error);
         }},
    {.name = "--trace",
     .value = "FILE",
     .group = OptionGroup::outputs,
     .description = "write every port access of the run to FILE, one a line, `PASS SOURCE OP "
                    "PORT VALUE` (`4262 main out 3D4 0D`), except the reads of 3DAh",
     .completion = ValueCompletion::file,
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           o.trace_path = value;
           return path_value(row, value, error);
         }},
    // --- timing ---
    {.name = "--key-at",
     .value = "P",
     .group = OptionGroup::timing,
     .description = "a key is waiting when pass P begins (0 to 7863; at 7863, after the last "
                    "tick, it is left unread)",
     .completion = ValueCompletion::pass,
     .lowest = 0,
     .highest = show_facts().last_pass + 1,
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           o.key_at_pass = parse_whole_number(value, row.lowest, row.highest);
           if (!o.key_at_pass) error = number_error(row, value);
           return o.key_at_pass.has_value();
         }},
    {.name = "--start-at",
     .value = "P",
     .group = OptionGroup::timing,
     .description = "begin at pass P (0 to 7862), or at a moment of the show in seconds, as "
                    "`60.8s`, to the nearest pass (as the web page's `#t=60.8`): passes 0 to "
                    "P-1 run unseen and unheard, then the run goes on exactly as a whole show "
                    "does from there (the pictures, the sound, the trace from pass P); `--shot` "
                    "and `--key-at` must not be before P",
     .completion = ValueCompletion::pass,
     .lowest = 0,
     .highest = show_facts().last_pass,
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           const std::optional<int32_t> pass = parse_moment(value, row.lowest, row.highest);
           if (!pass) error = number_error(row, value) + " (nor a time in seconds, as 60.8s)";
           o.start_at_pass = pass.value_or(0);
           return pass.has_value();
         }},
    // --- other ---
    {.name = "--export-assets",
     .value = "DIR",
     .group = OptionGroup::other,
     .description = "write every block of the asset bank to DIR, one file each, and play "
                    "nothing (no other option goes with it)",
     .completion = ValueCompletion::directory,
     .apply =
         [](Options& o, const OptionRow& row, const std::string& value, std::string& error) {
           o.export_assets_folder = value;
           return path_value(row, value, error);
         }},
    {.name = "--help",
     .alias = "-h",
     .group = OptionGroup::other,
     .description = "show this help and exit",
     .apply =
         [](Options& o, const OptionRow&, const std::string&, std::string&) {
           o.help = true;
           return true;
         }},
    {.name = "--version",
     .group = OptionGroup::other,
     .description = "show the version and the licence, and exit",
     .apply =
         [](Options& o, const OptionRow&, const std::string&, std::string&) {
           o.version = true;
           return true;
         }},
};

constexpr KeyRow key_rows[] = {
    {"F11, Alt+Enter", "the window: fullscreen on and off (the show never sees them)"},
    {"F12",
     "the window and the web player: the inspector beside the picture on and off (the show "
     "never sees it): the registers, a map of the text memory, the port writes of the last "
     "frame by scan line, and a marker at the split line"},
    {"Pause (the window, the web player), Ctrl+S (the terminal)",
     "pause: virtual time, the picture and the sound stand still, and a line says the pass; "
     "the same key, Space or Enter goes on. While paused every key is the host's: Right or . "
     "one pass on, Left or , one back, Shift+Right and Shift+Left (in the terminal also > and "
     "<) 70 passes, Home pass 0, End the last pass. Going back or jumping replays the show "
     "unseen, and is refused while --trace, --wav or --shot record the run; with --key-at P no "
     "move goes past pass P. Ctrl+C still ends the show, and in the terminal Ctrl+Z suspends "
     "it"},
    {"the mouse (the window, the web player)",
     "moving it shows for two seconds a timeline of the three scenes with the time and the "
     "pass; a click or a drag on it goes there"},
    {"any other key",
     "every key that a DOS keyboard delivers as a character (function and cursor keys "
     "included, a modifier alone not) ends the show through its own shut-down: the music stops, "
     "the screen resets, the farewell is printed, exit status 0; so does closing the window, "
     "and so do SIGINT (Ctrl+C) and SIGTERM where the run writes no output file (they "
     "interrupt one that does)"},
};

const OptionRow* find_option(const std::string& name) {
  for (const OptionRow& row : option_rows) {
    if (name == row.name || (row.alias != nullptr && name == row.alias)) return &row;
  }
  return nullptr;
}

const OptionRow& row_named(const char* name) {
  return *find_option(name);
}

// --look crt: for the window and videos; the terminal, the headless run, PNG frames and --shot
// have no use for it, or are the machine's pictures.
bool check_look(const Options& options, std::string& error) {
  const char* why = nullptr;
  for (const ShotRequest& shot : options.shots) {
    if (shot.kind == ShotKind::picture) {
      why = "--shot saves the machine's own picture, dot for dot: it takes no --look crt";
    }
  }
  switch (options.front_end) {
    case FrontEnd::automatic:
    case FrontEnd::window:
      break;
    case FrontEnd::terminal:
      why = "--look crt is for the window and videos: the terminal player shows cells, not dots";
      break;
    case FrontEnd::headless:
      why = "--look crt is for the window and videos: the headless run shows nothing";
      break;
    case FrontEnd::record:
      if (options.record->kind == RecordKind::png_frames) {
        why =
            "--look crt is for the window and videos: PNG frames are the machine's pictures, "
            "dot for dot";
      } else if (options.record->kind == RecordKind::wav) {
        why = "--look crt is for the window and videos: a WAV has no picture";
      }
      break;
  }
  if (why != nullptr) error = why;
  return why == nullptr;
}

// --speaker cone: for a run that makes sound somewhere.
bool check_speaker(const Options& options, std::string& error) {
  if (options.wav_path) return true;
  const char* why = nullptr;
  switch (options.front_end) {
    case FrontEnd::automatic:
    case FrontEnd::window:
    case FrontEnd::terminal:
      if (options.mute) why = "--speaker cone shapes the sound, and --mute plays none (add --wav)";
      break;
    case FrontEnd::headless:
      why = "--speaker cone shapes the sound, and the headless run makes none (add --wav)";
      break;
    case FrontEnd::record:
      if (options.record->kind == RecordKind::png_frames) {
        why = "--speaker cone shapes the sound, and PNG frames have none (add --wav)";
      }
      break;
  }
  if (why != nullptr) error = why;
  return why == nullptr;
}

// Options that the chosen front-end has no use for are mistakes, not silently dropped.
bool check_uses(const Options& options, const std::vector<const OptionRow*>& given,
                std::string& error) {
  if (options.export_assets_folder) {
    for (const OptionRow* row : given) {
      if (row == &row_named("--export-assets")) continue;
      error = std::string("--export-assets plays nothing, so ") + row->name + " has no use with it";
      return false;
    }
  }
  const bool window_possible =
      options.front_end == FrontEnd::automatic || options.front_end == FrontEnd::window;
  if (options.fullscreen && !window_possible) {
    error = "--fullscreen is for the window only";
    return false;
  }
  if (options.scale != 0 && !window_possible && options.front_end != FrontEnd::record) {
    error = "--scale is for the window and video recordings only";
    return false;
  }
  if (options.scale != 0 && options.record && options.record->kind != RecordKind::video) {
    error = options.record->kind == RecordKind::wav
                ? "--scale is for the window and video recordings only (a WAV has no picture)"
                : "--scale is for the window and video recordings only (PNG frames are the "
                  "720 x 400 dots, one pixel each)";
    return false;
  }
  // What comes before the start is never seen: a picture or a key there cannot be.
  for (const ShotRequest& shot : options.shots) {
    if (shot.pass < options.start_at_pass) {
      error = "--shot " + std::to_string(shot.pass) + " is before --start-at " +
              std::to_string(options.start_at_pass) + ": that pass is run unseen";
      return false;
    }
  }
  if (options.key_at_pass && *options.key_at_pass < options.start_at_pass) {
    error = "--key-at " + std::to_string(*options.key_at_pass) + " is before --start-at " +
            std::to_string(options.start_at_pass) + ": the show would have ended unseen";
    return false;
  }
  const bool video = options.record && options.record->kind == RecordKind::video;
  if ((options.encoding != VideoEncoding::standard || options.lossless) && !video) {
    error = std::string(options.lossless ? "--lossless" : "--yuv444") +
            " is for video recordings only (--record FILE.mp4 or FILE.mkv)";
    return false;
  }
  if (options.lossless && (options.encoding != VideoEncoding::standard || options.scale != 0 ||
                           options.look != PictureLook::sharp)) {
    error =
        "--lossless is the machine's 720 x 400 dots as they are: it takes no --scale, --yuv444 "
        "or --look crt";
    return false;
  }
  if (options.look == PictureLook::crt && !check_look(options, error)) return false;
  if (options.speaker == SpeakerSound::cone && !check_speaker(options, error)) return false;
  if (options.fps != 0 && !(options.record && options.record->kind != RecordKind::wav)) {
    error = "--fps is for video and PNG recordings only";
    return false;
  }
  if (options.mute &&
      (options.front_end == FrontEnd::headless || options.front_end == FrontEnd::record)) {
    error =
        "--mute is for the window and the terminal (the headless run and the recorder play "
        "no sound)";
    return false;
  }
  return true;
}

// Where an output lands, with the folders and links resolved as far as they exist, so that two
// spellings of one file compare equal.
std::string output_key(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ignored);
  return (resolved.empty() ? absolute.lexically_normal() : resolved).string();
}

// Two outputs in one file would overwrite each other: each output path once, and none of them
// one of the recorder's numbered frames.
bool check_distinct_outputs(const Options& options, std::string& error) {
  struct Output {
    const char* option;
    std::string path;
  };
  std::vector<Output> outputs;
  for (const ShotRequest& shot : options.shots) outputs.push_back({shot.option(), shot.path});
  if (options.wav_path) outputs.push_back({"--wav", *options.wav_path});
  if (options.trace_path) outputs.push_back({"--trace", *options.trace_path});
  const bool frames = options.record && options.record->kind == RecordKind::png_frames;
  if (options.record && !frames) outputs.push_back({"--record", options.record->path});
  const std::string frame_pattern = frames ? output_key(options.record->path) : "";

  std::vector<std::string> keys;
  for (const Output& output : outputs) {
    const std::string key = output_key(output.path);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != key) continue;
      error = std::string(outputs[i].option) + " and " + output.option + " would both write '" +
              output.path + "'";
      return false;
    }
    if (frames && png_frames_include(frame_pattern, key)) {
      error = std::string(output.option) + " would write '" + output.path +
              "', one of the frames of --record";
      return false;
    }
    keys.push_back(key);
  }
  return true;
}

std::optional<Options> parse_arguments(const std::vector<std::string>& arguments,
                                       std::string& error) {
  Options options;
  std::vector<const OptionRow*> given;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> inline_value;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionRow* row = find_option(name);
    if (row == nullptr) {
      error = "unknown option '" + arguments[i] + "' (try --help)";
      return std::nullopt;
    }
    std::string value;
    if (row->value == nullptr) {
      if (inline_value) {
        error = "option " + name + " takes no value";
        return std::nullopt;
      }
    } else {
      if (!row->repeatable && std::find(given.begin(), given.end(), row) != given.end()) {
        error = std::string("option ") + row->name + " may be given only once";
        return std::nullopt;
      }
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        error = "option " + name + " needs a value";
        return std::nullopt;
      }
    }
    if (!row->apply(options, *row, value, error)) return std::nullopt;
    given.push_back(row);
  }
  if (options.help || options.version) return options;
  if (!check_uses(options, given, error) || !check_distinct_outputs(options, error)) {
    return std::nullopt;
  }
  return options;
}

// Words of `text` from `column` on, at most `width` columns a line; the first line continues
// `line`, which ends two spaces before `column` (or goes on a line of its own when it is
// longer). A size such as "720 x 400" stays on one line.
void wrap_into(std::string& out, std::string line, const std::string& text, size_t column,
               size_t width) {
  std::vector<std::string> units;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    if (units.size() >= 2 && units.back() == "x") {
      units.pop_back();
      units.back() += " x " + word;
    } else {
      units.push_back(word);
    }
  }
  if (!line.empty() && line.size() + 2 > column) {
    out += line + "\n";
    line.clear();
  }
  line.resize(column, ' ');
  bool line_empty = true;
  for (const std::string& unit : units) {
    if (!line_empty && line.size() + 1 + unit.size() > width) {
      out += line + "\n";
      line = std::string(column, ' ');
      line_empty = true;
    }
    if (!line_empty) line += ' ';
    line += unit;
    line_empty = false;
  }
  out += line + "\n";
}

}  // namespace

const char* group_title(OptionGroup group) {
  switch (group) {
    case OptionGroup::front_ends:
      return "Front-ends";
    case OptionGroup::outputs:
      return "Outputs, with every front-end";
    case OptionGroup::timing:
      return "Timing, with every front-end";
    case OptionGroup::other:
      return "Other";
  }
  return "";
}

std::vector<std::string> choice_words(const OptionRow& row) {
  std::vector<std::string> words;
  const std::string_view value = row.value;
  for (size_t start = 0; start <= value.size();) {
    const size_t bar = std::min(value.find('|', start), value.size());
    words.emplace_back(value.substr(start, bar - start));
    start = bar + 1;
  }
  return words;
}

std::span<const OptionRow> option_table() {
  return option_rows;
}
std::span<const KeyRow> key_table() {
  return key_rows;
}

std::optional<Options> parse_options(const std::vector<std::string>& arguments,
                                     std::string& error) {
  std::optional<Options> options = parse_arguments(arguments, error);
  if (!options) error = escape_control_characters(error);
  return options;
}

bool check_outputs(const Options& options, std::string& error) {
  const bool ok = [&] {
    for (const ShotRequest& shot : options.shots) {
      if (!can_write(shot.path, error)) return false;
    }
    // A whole show has a frame for each pass.
    if (options.record &&
        !check_record_target(*options.record, show_facts().last_pass + 1, error)) {
      return false;
    }
    if (options.trace_path && !can_write(*options.trace_path, error)) return false;
    if (options.wav_path && !can_write(*options.wav_path, error)) return false;
    return true;
  }();
  if (!ok) error = escape_control_characters(error);
  return ok;
}

std::string escape_control_characters(std::string_view text) {
  std::string out;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = byte(i);
    // The length of a well-formed UTF-8 sequence starting here, or 0; C1 controls (U+0080 to
    // U+009F, C2 80 to C2 9F) count as control characters.
    size_t length = 0;
    if (c >= 0x20 && c < 0x7F) {
      length = 1;
    } else if (c >= 0xC2 && c <= 0xDF && continuation(i + 1)) {
      length = c == 0xC2 && byte(i + 1) < 0xA0 ? 0 : 2;
    } else if (c >= 0xE0 && c <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
      const unsigned char next = byte(i + 1);
      const bool overlong = c == 0xE0 && next < 0xA0;
      const bool surrogate = c == 0xED && next >= 0xA0;
      length = overlong || surrogate ? 0 : 3;
    } else if (c >= 0xF0 && c <= 0xF4 && continuation(i + 1) && continuation(i + 2) &&
               continuation(i + 3)) {
      const unsigned char next = byte(i + 1);
      length = (c == 0xF0 && next < 0x90) || (c == 0xF4 && next >= 0x90) ? 0 : 4;
    }
    if (length > 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
    ++i;
  }
  return out;
}

std::string plain_description(const char* description) {
  std::string text = description;
  std::erase(text, '`');
  return text;
}

std::string option_label(const OptionRow& row) {
  std::string label = row.alias != nullptr ? std::string(row.alias) + ", " : "";
  label += row.name;
  if (row.value != nullptr) label += std::string(" ") + row.value;
  return label;
}

std::string help_text() {
  constexpr size_t width = 80, column = 22;
  std::string out = "Usage: vgaintro [OPTION]...\n";
  wrap_into(out, "",
            "Plays the text-mode intro on its emulated VGA PC, with its tune on the PC speaker: "
            "in a window with sound where there is a display, else in this terminal.",
            0, width);
  for (const OptionGroup group : option_groups) {
    out += std::string("\n") + group_title(group) + ":\n";
    for (const OptionRow& row : option_rows) {
      if (row.group != group) continue;
      wrap_into(out, "  " + option_label(row), plain_description(row.description), column, width);
    }
  }
  out += "\nKeys:\n";
  for (const KeyRow& key : key_rows) {
    wrap_into(out, std::string("  ") + key.keys, key.description, column, width);
  }
  out += "\n";
  wrap_into(out, "",
            "The show has 7863 passes, one a frame at 70.086 frames a second: scene 0 from pass "
            "0, scene 1 from pass 1261, scene 2 from pass 4262 to 7862.",
            0, width);
  out += "\n";
  wrap_into(out, "", plain_description(outputs_rule), 0, width);
  return out;
}

std::string version_text() {
  return std::string("vgaintro ") + program_version +
         "\n"
         "Copyright (C) 2026 the vgaintro developers\n"
         "License GPLv2+ (GNU GPL version 2 or later): free software, with NO WARRANTY.\n";
}
