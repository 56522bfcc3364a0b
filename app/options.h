// The command line of vgaintro. The intro itself reads none of it: these are the machine's
// options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/recorder.h"
#include "host/show_script.h"

// Which host shows the show: automatic is the window where a display is available, else the
// terminal player.
enum class FrontEnd { automatic, window, terminal, headless, record };

struct Options {
  FrontEnd front_end = FrontEnd::automatic;
  std::vector<ShotRequest> shots;
  std::optional<int32_t> key_at_pass;
  std::optional<std::string> export_assets_folder;
  std::optional<RecordTarget> record;
  bool mute = false;
  int scale = 0;  // 0: the front-end's own choice
  bool fullscreen = false;
  std::optional<std::string> trace_path;  // --trace: every port access of the run
  std::optional<std::string> wav_path;    // --wav: the speaker's sound of the run
  bool help = false;
  bool version = false;
};

inline constexpr int32_t last_pass = 7862;
inline constexpr int max_scale = 8;

// Parses argv; on a mistake returns nullopt with one line in `error`.
std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::string& error);
// Checks that every output path can be written, before anything runs.
bool check_outputs(const Options& options, std::string& error);

extern const char usage_text[];
