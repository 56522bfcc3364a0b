#include "app/options.h"

#include <charconv>

#include "host/output_file.h"

const char usage_text[] =
    "Usage: vgaintro [OPTION]...\n"
    "Plays the text-mode intro on an emulated VGA PC with its PC-speaker tune: in a window\n"
    "with sound where there is a display, else in the terminal. Any key ends the show.\n"
    "\n"
    "  --window            in a window (Alt+Enter or F11: fullscreen)\n"
    "  --terminal          in this terminal, with ANSI colours\n"
    "  --headless          run the whole show at full speed, no picture or sound;\n"
    "                      only the farewell is printed\n"
    "  --record FILE       record the show, faster than real time: FILE.mp4 or FILE.mkv\n"
    "                      (video and sound, through ffmpeg), FILE%05d.png (every frame),\n"
    "                      or FILE.wav (the sound)\n"
    "  --mute              no sound (no audio device is opened)\n"
    "  --scale N           window of 720N x 540N; video of 720N x 540N (default 2: 1440x1080)\n"
    "  --fullscreen        start the window fullscreen\n"
    "  --shot P:FILE.png   save the picture right after pass P (0-7862); repeatable\n"
    "  --key-at P          a key is waiting when pass P begins (0-7863)\n"
    "  --export-assets DIR write every block of the asset bank to DIR, one file each\n"
    "  --wav FILE.wav      write the speaker's sound of the run (48 kHz, 16-bit, mono)\n"
    "  --trace FILE        write every port access of the run to FILE, one a line\n"
    "                      (PASS SOURCE OP PORT VALUE), except the reads of 3DAh\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "The show has 7863 passes, one a frame at 70.086 frames a second: scene 0 from pass 0,\n"
    "scene 1 from pass 1261, scene 2 from pass 4262.\n";

namespace {

std::optional<int> parse_number(const std::string& text, int lowest, int highest) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end || value < lowest || value > highest) return std::nullopt;
  return value;
}

std::optional<int32_t> parse_pass(const std::string& text, int32_t highest) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end || value < 0 || value > highest) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& arguments,
                                     std::string& error) {
  Options options;
  const auto choose = [&](FrontEnd front_end, const std::string& name) {
    if (options.front_end != FrontEnd::automatic && options.front_end != front_end) {
      error = "choose one of --window, --terminal, --headless and --record, not also " + name;
      return false;
    }
    options.front_end = front_end;
    return true;
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> inline_value;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < arguments.size()) return arguments[++i];
      error = "option " + name + " needs a value";
      return std::nullopt;
    };
    const auto takes_no_value = [&]() {
      if (inline_value) error = "option " + name + " takes no value";
      return !inline_value;
    };

    if (name == "--headless" || name == "--window" || name == "--terminal") {
      if (!takes_no_value()) return std::nullopt;
      const FrontEnd front_end = name == "--headless" ? FrontEnd::headless
                                 : name == "--window" ? FrontEnd::window
                                                      : FrontEnd::terminal;
      if (!choose(front_end, name)) return std::nullopt;
    } else if (name == "--record") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (!choose(FrontEnd::record, name)) return std::nullopt;
      options.record = record_target_for(*v, error);
      if (!options.record) return std::nullopt;
    } else if (name == "--mute") {
      if (!takes_no_value()) return std::nullopt;
      options.mute = true;
    } else if (name == "--fullscreen") {
      if (!takes_no_value()) return std::nullopt;
      options.fullscreen = true;
    } else if (name == "--scale") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      const std::optional<int> scale = parse_number(*v, 1, max_scale);
      if (!scale) {
        error = "--scale takes a whole number from 1 to " + std::to_string(max_scale) + ", not '" +
                *v + "'";
        return std::nullopt;
      }
      options.scale = *scale;
    } else if (name == "--help") {
      if (!takes_no_value()) return std::nullopt;
      options.help = true;
    } else if (name == "--version") {
      if (!takes_no_value()) return std::nullopt;
      options.version = true;
    } else if (name == "--shot") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      const size_t colon = v->find(':');
      const std::optional<int32_t> pass =
          colon == std::string::npos ? std::nullopt : parse_pass(v->substr(0, colon), last_pass);
      if (!pass || colon + 1 >= v->size()) {
        error = "--shot takes PASS:FILE.png with PASS from 0 to 7862, not '" + *v + "'";
        return std::nullopt;
      }
      options.shots.push_back({*pass, v->substr(colon + 1)});
    } else if (name == "--key-at") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      const std::optional<int32_t> pass = parse_pass(*v, last_pass + 1);
      if (!pass) {
        error = "--key-at takes a pass from 0 to 7863, not '" + *v + "'";
        return std::nullopt;
      }
      options.key_at_pass = pass;
    } else if (name == "--export-assets") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      options.export_assets_folder = *v;
    } else if (name == "--wav") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = "--wav needs a file name";
        return std::nullopt;
      }
      options.wav_path = *v;
    } else if (name == "--trace") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = "--trace needs a file name";
        return std::nullopt;
      }
      options.trace_path = *v;
    } else {
      error = "unknown option '" + arguments[i] + "' (try --help)";
      return std::nullopt;
    }
  }
  // Options that the chosen front-end has no use for are mistakes, not silently dropped.
  const bool window_possible =
      options.front_end == FrontEnd::automatic || options.front_end == FrontEnd::window;
  if (options.fullscreen && !window_possible) {
    error = "--fullscreen is for the window only";
    return std::nullopt;
  }
  if (options.scale != 0 && !window_possible && options.front_end != FrontEnd::record) {
    error = "--scale is for the window and --record only";
    return std::nullopt;
  }
  if (options.scale != 0 && options.record && options.record->kind != RecordKind::video) {
    error = "--scale is for video recordings only (PNG frames are 720 x 400 dots)";
    return std::nullopt;
  }
  if (options.mute &&
      (options.front_end == FrontEnd::headless || options.front_end == FrontEnd::record)) {
    error =
        "--mute is for the window and the terminal (the headless run and the recorder play "
        "no sound)";
    return std::nullopt;
  }
  return options;
}

bool check_outputs(const Options& options, std::string& error) {
  for (const ShotRequest& shot : options.shots) {
    if (!can_write(shot.path, error)) return false;
  }
  if (options.record && !check_record_target(*options.record, error)) return false;
  if (options.trace_path && !can_write(*options.trace_path, error)) return false;
  if (options.wav_path && !can_write(*options.wav_path, error)) return false;
  return true;
}
