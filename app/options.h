// The command line of vgaintro. The intro itself reads none of it: these are the machine's
// options.
//
// Every option is one row of option_table(), and every key the host keeps for itself one row
// of key_table(): --help is printed from them, and the build writes the manual page and the
// shell's completion from them (tools/command_line_docs), so that a new option or key is one
// new row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/crt_look.h"
#include "host/recorder.h"
#include "host/show_script.h"
#include "platform/speaker_cone.h"

// Which host shows the show: automatic is the window where a display is available, else the
// terminal player.
enum class FrontEnd { automatic, window, terminal, headless, record };

struct Options {
  FrontEnd front_end = FrontEnd::automatic;
  std::vector<ShotRequest> shots;
  std::optional<int32_t> key_at_pass;
  int32_t start_at_pass = 0;  // --start-at: the passes before it run unseen
  std::optional<std::string> export_assets_folder;
  std::optional<RecordTarget> record;
  bool mute = false;
  int scale = 0;                                     // 0: the front-end's own choice
  VideoEncoding encoding = VideoEncoding::standard;  // --yuv444
  bool lossless = false;
  int fps = 0;  // 0: the machine's own rate
  bool fullscreen = false;
  PictureLook look = PictureLook::sharp;      // --look
  SpeakerSound speaker = SpeakerSound::flat;  // --speaker
  std::optional<std::string> trace_path;      // --trace: every port access of the run
  std::optional<std::string> wav_path;        // --wav: the speaker's sound of the run
  bool help = false;
  bool version = false;
};

inline constexpr int max_scale = 8;

// The headings --help and the manual page group the options under, in this order.
enum class OptionGroup { front_ends, outputs, timing, other };
inline constexpr OptionGroup option_groups[] = {OptionGroup::front_ends, OptionGroup::outputs,
                                                OptionGroup::timing, OptionGroup::other};
const char* group_title(OptionGroup group);

// What the shell offers for an option's value.
enum class ValueCompletion {
  none,
  file,           // a file name, ending in one of `extensions` when they are given
  directory,      // a folder
  number,         // each whole number from `lowest` to `highest`
  pass,           // a pass from `lowest` to `highest`, too many to list: a hint names them
  pass_and_file,  // a pass as for pass, then ':' and a file name as for file
  choice,         // one of the words of `value`, which are parted by '|'
};

struct OptionRow {
  const char* name;             // "--shot"
  const char* alias = nullptr;  // a short form, "-h"
  const char* value = nullptr;  // how the value is written, "P:FILE.png"; none for a switch
  OptionGroup group;
  // One paragraph; `text in backquotes` is literal (bold in the manual page).
  const char* description;
  ValueCompletion completion = ValueCompletion::none;
  const char* extensions = nullptr;  // "png", or "mp4|mkv|wav|png"
  int32_t lowest = 0, highest = 0;
  // A switch given twice means what it means once; an option with a value may be given once,
  // unless it is repeatable.
  bool repeatable = false;
  // Takes the option (and its value) into `options`; false with one line in `error`.
  bool (*apply)(Options& options, const OptionRow& row, const std::string& value,
                std::string& error);
};
std::span<const OptionRow> option_table();

// The keys the host reserves while the show runs, and what the rest do.
struct KeyRow {
  const char* keys;
  const char* description;
};
std::span<const KeyRow> key_table();

// The words a choice's value may be ("sharp|crt": sharp, crt).
std::vector<std::string> choice_words(const OptionRow& row);

// Parses argv; on a mistake returns nullopt with one line in `error`.
std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::string& error);
// Checks that every output path can be written, before anything runs.
bool check_outputs(const Options& options, std::string& error);

// The text as one printable line: control characters (C0, DEL, C1), and bytes that are not
// UTF-8, as \n, \t or \xHH, so that what someone typed cannot break the line or drive the
// terminal.
std::string escape_control_characters(std::string_view text);

// A description with its `backquotes` taken out, for plain text.
std::string plain_description(const char* description);
// The option as --help and the manual page name it: "-h, --help", "--shot P:FILE.png".
std::string option_label(const OptionRow& row);

// What becomes of a run's output files, in one paragraph (`backquotes` as in a description):
// --help, the manual page and the README say it.
extern const char outputs_rule[];

extern const char program_version[];
// --help, wrapped to 80 columns.
std::string help_text();
// --version: the name, the version and the licence.
std::string version_text();
