// What scripts/dos-check.sh holds DOSBox's run of VGAINTRO.EXE to, against the emulated PC:
//
//   dosbox_check shots HINT:SHOT.png ...
//     For each screenshot of the DOSBox window, the pass whose picture it shows, found near the
//     pass HINT (the moment the shot was asked for), and how many of its dots differ from the
//     picture DOSBox 0.74 draws of that moment (dosbox_picture below), and from the machine's.
//     DOSBox draws a frame line by line while the program runs, so a shot may show the upper
//     lines of one pass's picture and the lower lines of the next: each band of 16 lines is
//     held to the best of the pictures after passes P - 1, P and P + 1. A shot fails when more
//     dots differ than its scene allows; the exit code is 1 if any failed.
//
//     A shot given as FIRST-LAST:SHOT.png is looked for among those passes instead.
//
//   dosbox_check sounding RECORDING.wav
//     How long the speaker sounds in a recording, from its first edge to its last (a step
//     between two samples of more than a tenth of the largest): the show's length in the
//     recording's time, from the music's start to its stop, in DOSBox's emulated time for a
//     DOSBox capture.
//
//   dosbox_check pitch CAPTURE.wav
//     The tones in a recording of the speaker against the track's: every period between two
//     rising crossings of the middle level, as a frequency, taken to the nearest of the tones
//     that the played loop holds; for each tone heard often enough, the median distance in
//     cents. Fails (exit code 1) when a tone is more than 5 cents off or too few are heard.
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/loader.h"
#include "assets/bank.h"
#include "driver/demo.h"
#include "platform/font.h"
#include "platform/machine.h"

namespace {

constexpr int band_lines = 16;
constexpr int bands = frame_height / band_lines;
constexpr int search_passes = 210;  // how far from its hint a shot's pass may be: 3 s

// --- the picture DOSBox draws ---

// DOSBox 0.74 with machine=vgaonly draws text mode as the adapter does, but for three things:
// - it reads text memory through a 32 KiB window: cell k + 16384 shows cell k;
// - with 9-dot cells and a pixel panning of p dots (1 to 8), each cell's eight font dots are
//   shifted left by p and filled from the next cell's, drawn in the next cell's colours, and
//   the ninth dot is the next cell's (line graphics or background): in 9-dot cells the picture
//   moves by p dots a cell where the adapter moves the nine-dot row;
// - below a split with the pixel panning mode set it shifts nothing, where the adapter shifts
//   by one dot (panning 0 in 9-dot cells).
Frame dosbox_picture(const DisplayState& state, const uint8_t* text_memory) {
  std::vector<uint8_t> wrapped(text_memory_bytes);
  for (uint32_t i = 0; i < text_memory_bytes; ++i) wrapped[i] = text_memory[i & 0x7FFF];
  Frame frame;
  compose_fast(state, wrapped.data(), frame);

  const bool panning_mode = (state.mode_control & 0x20) != 0;
  const int split_line = state.line_compare + 1;  // the first line of the lower part
  if (panning_mode && split_line < frame_height) {
    DisplayState unshifted = state;
    unshifted.mode_control &= ~0x20;
    unshifted.pel_panning = 8;
    Frame lower;
    compose_fast(unshifted, wrapped.data(), lower);
    const size_t split_dot = static_cast<size_t>(split_line) * frame_width;
    std::copy(lower.pixels.begin() + split_dot, lower.pixels.end(),
              frame.pixels.begin() + split_dot);
  }

  const int shift = state.pel_panning > 7 ? 0 : state.pel_panning + 1;
  if (shift == 0) return frame;
  const int cell_lines = (state.max_scan_line & 0x1F) + 1;
  const int row_cells = 2 * state.offset;
  const bool blink_hidden = (state.mode_control & 0x08) != 0 && state.blink_phase >= 16;
  for (int y = 0; y < std::min(split_line, frame_height); ++y) {
    const int scan = y + (state.preset_row_scan & 0x1F);
    const int row = scan / cell_lines;
    const int line = scan % cell_lines;
    const uint32_t row_start = state.start_address + static_cast<uint32_t>(row * row_cells);
    auto cell = [&](int column) {
      const size_t k = (row_start + static_cast<uint32_t>(column)) % text_cells;
      return std::array<uint8_t, 2>{wrapped[2 * k], wrapped[2 * k + 1]};
    };
    uint8_t* out = &frame.pixels[static_cast<size_t>(y) * frame_width];
    for (int column = 0; column < screen_columns; ++column) {
      const auto [character, attribute] = cell(column);
      const auto [next_character, next_attribute] = cell(column + 1);
      unsigned font = (font_8x16[character * 16 + line] << shift |
                       font_8x16[next_character * 16 + line] >> (8 - shift)) &
                      0xFF;
      if ((next_attribute & 0x80) != 0 && blink_hidden) font = 0;
      const uint8_t foreground = next_attribute & 0x0F;
      const uint8_t background = (next_attribute >> 4) & 0x07;
      for (int dot = 0; dot < 8; ++dot) {
        out[9 * column + dot] = (font & (0x80u >> dot)) != 0 ? foreground : background;
      }
      const bool line_graphics = (state.mode_control & 0x04) != 0;
      const bool box_character = next_character >= 0xC0 && next_character <= 0xDF;
      out[9 * column + 8] = line_graphics && !box_character ? background : out[9 * column + 7];
    }
  }
  return frame;
}

// --- screenshots ---

struct Shot {
  std::string file;
  int first_pass, last_pass;     // where to look
  std::vector<uint8_t> colours;  // colour index per dot
  // Per pass near the hint: the differing dots of each band, against DOSBox's picture and
  // against the machine's.
  std::map<int, std::array<int, bands>> dosbox_differences, machine_differences;
};

bool read_shot(Shot& shot, const std::array<Rgb, 16>& palette) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, shot.file.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  if (image.width != frame_width || image.height != frame_height) {
    std::fprintf(stderr, "%s: %ux%u, not %dx%d\n", shot.file.c_str(), image.width, image.height,
                 frame_width, frame_height);
    return false;
  }
  shot.colours.resize(frame_dots);
  for (size_t i = 0; i < shot.colours.size(); ++i) {
    int best = 0, best_distance = 1 << 30;
    for (int c = 0; c < 16; ++c) {
      const int dr = rgb[3 * i] - palette[c].r, dg = rgb[3 * i + 1] - palette[c].g,
                db = rgb[3 * i + 2] - palette[c].b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) best = c, best_distance = distance;
    }
    shot.colours[i] = static_cast<uint8_t>(best);
  }
  return true;
}

std::array<int, bands> band_differences(const std::vector<uint8_t>& shot, const Frame& frame) {
  std::array<int, bands> differences{};
  for (int i = 0; i < frame_width * frame_height; ++i) {
    if (shot[i] != frame.pixels[i]) ++differences[i / (frame_width * band_lines)];
  }
  return differences;
}

// Watches the show and measures every picture near a shot's hint against it.
class ShotMeasure : public MachineObserver {
 public:
  explicit ShotMeasure(std::vector<Shot>& shots) : shots_(shots) {}

  void on_status_check(Machine&) override { ++pass_; }
  void on_frame(const RetraceFrame& frame) override {
    const int shows = pass_ - 1;  // the picture of the retrace in pass P is the one after P - 1
    // The neighbours of the first and the last pass looked at are measured too.
    auto near = [shows](const Shot& shot) {
      return shows >= shot.first_pass - 1 && shows <= shot.last_pass + 1;
    };
    if (frame.picture == nullptr || std::none_of(shots_.begin(), shots_.end(), near)) return;
    const Frame dosbox = dosbox_picture(frame.state, frame.text_memory);
    for (Shot& shot : shots_) {
      if (!near(shot)) continue;
      shot.dosbox_differences[shows] = band_differences(shot.colours, dosbox);
      shot.machine_differences[shows] = band_differences(shot.colours, *frame.picture);
    }
  }

 private:
  std::vector<Shot>& shots_;
  int pass_ = -1;
};

// The differing dots of pass P's picture in bands, each band the best of P - 1, P and P + 1.
int banded_differences(const std::map<int, std::array<int, bands>>& differences, int pass) {
  int total = 0;
  for (int b = 0; b < bands; ++b) {
    int best = frame_width * band_lines;
    for (int p = pass - 1; p <= pass + 1; ++p) {
      const auto found = differences.find(p);
      if (found != differences.end()) best = std::min(best, found->second[b]);
    }
    total += best;
  }
  return total;
}

// How many of a shot's dots may differ from DOSBox's picture, by scene: the logo's and the
// credits' pictures are DOSBox's to the dot but for the moment a band was drawn (the credits'
// sprites are drawn while the frame is); the fx scene's bands move every frame.
constexpr double allowed_percent[3] = {0.2, 1.0, 1.0};

int check_shots(std::vector<Shot>& shots) {
  Machine machine;
  ShotMeasure measure(shots);
  machine.attach(measure, {.pictures = true, .status_checks = true});
  run_intro(machine);
  machine.detach(measure);

  int failures = 0;
  constexpr double dots = frame_width * frame_height;
  for (const Shot& shot : shots) {
    int pass = -1, fewest = 1 << 30;
    for (int p = shot.first_pass; p <= shot.last_pass; ++p) {
      const int differences = banded_differences(shot.dosbox_differences, p);
      if (differences < fewest) pass = p, fewest = differences;
    }
    // Where the picture stands still for some passes (the logo between two fade steps), the
    // shot is of any of them: the middle one is the nearest guess.
    int last_alike = pass;
    while (last_alike < shot.last_pass &&
           banded_differences(shot.dosbox_differences, last_alike + 1) == fewest) {
      ++last_alike;
    }
    pass = pass < 0 ? pass : (pass + last_alike) / 2;
    size_t scene = 0;
    for (int first_pass = 0; scene < 2; ++scene) {
      first_pass += scene_table[scene].frames + 1;
      if (pass < first_pass) break;
    }
    const double percent = 100.0 * fewest / dots;
    const double machine_percent =
        100.0 * banded_differences(shot.machine_differences, pass) / dots;
    const bool ok = pass >= 0 && percent <= allowed_percent[scene];
    std::printf(
        "%s: pass %d (of %d to %d), %s: %.3f %% of the dots differ from DOSBox's "
        "picture (at most %.2f %%), %.3f %% from the machine's: %s\n",
        shot.file.c_str(), pass, shot.first_pass, shot.last_pass, scene_table[scene].label, percent,
        allowed_percent[scene], machine_percent, ok ? "ok" : "FAIL");
    if (!ok) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

// --- the speaker's tones ---

// The first channel of a sound file, and its sample rate; nothing if it cannot be read.
std::vector<double> read_sound(const char* path, int& sample_rate_hz) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
    return {};
  }
  std::vector<double> interleaved(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_double(file, interleaved.data(), info.frames);
  sf_close(file);
  std::vector<double> samples(static_cast<size_t>(info.frames));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = interleaved[i * info.channels];
  sample_rate_hz = info.samplerate;
  return samples;
}

int sounding(const char* path) {
  int rate_hz = 0;
  const std::vector<double> samples = read_sound(path, rate_hz);
  if (samples.size() < 2) return 1;
  // The speaker's edges: DOSBox holds the last level when the gate closes, and the machine's
  // sound fades to silence, so what sounds is where the level steps.
  double largest_step = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    largest_step = std::max(largest_step, std::abs(samples[i] - samples[i - 1]));
  }
  size_t first = 0, last = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (std::abs(samples[i] - samples[i - 1]) <= largest_step / 10) continue;
    if (first == 0) first = i;
    last = i;
  }
  if (first == 0) {
    std::fprintf(stderr, "%s: silent\n", path);
    return 1;
  }
  const double from_s = static_cast<double>(first) / rate_hz;
  const double to_s = static_cast<double>(last) / rate_hz;
  std::printf("%.3f s (from %.3f s to %.3f s of %.3f s)\n", to_s - from_s, from_s, to_s,
              static_cast<double>(samples.size()) / rate_hz);
  return 0;
}

int check_pitch(const char* path) {
  int rate_hz = 0;
  const std::vector<double> samples = read_sound(path, rate_hz);
  if (samples.empty()) return 1;

  // The middle level: halfway between the square wave's two levels.
  std::vector<double> sorted = samples;
  std::sort(sorted.begin(), sorted.end());
  const double middle = (sorted[sorted.size() / 100] + sorted[sorted.size() * 99 / 100]) / 2;

  std::map<uint16_t, double> tones_hz;  // by divisor, the played loop's tones but silence
  for (size_t entry = 0; entry < music_loop_entries; ++entry) {
    const uint16_t divisor =
        static_cast<uint16_t>(music_track[2 * entry] | music_track[2 * entry + 1] << 8);
    if (divisor > 18) tones_hz[divisor] = 1193182.0 / divisor;
  }
  std::map<uint16_t, std::vector<double>> cents_by_tone;
  double last_crossing = -1;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] >= middle || samples[i] < middle) continue;
    const double crossing =
        static_cast<double>(i - 1) + (middle - samples[i - 1]) / (samples[i] - samples[i - 1]);
    if (last_crossing >= 0) {
      const double hz = rate_hz / (crossing - last_crossing);
      uint16_t nearest = 0;
      double nearest_cents = 1e9;
      for (const auto& [divisor, tone_hz] : tones_hz) {
        const double cents = 1200.0 * std::log2(hz / tone_hz);
        if (std::abs(cents) < std::abs(nearest_cents)) nearest = divisor, nearest_cents = cents;
      }
      // A period across a change of tone is no tone's: only those close to one count.
      if (std::abs(nearest_cents) < 30) cents_by_tone[nearest].push_back(nearest_cents);
    }
    last_crossing = crossing;
  }

  constexpr size_t periods_needed = 20;
  int heard = 0, off = 0;
  for (auto& [divisor, cents] : cents_by_tone) {
    if (cents.size() < periods_needed) continue;
    std::nth_element(cents.begin(), cents.begin() + cents.size() / 2, cents.end());
    const double median = cents[cents.size() / 2];
    ++heard;
    if (std::abs(median) > 5) ++off;
    std::printf("divisor %5u (%7.1f Hz): %6zu periods, median %+.2f cents%s\n", divisor,
                tones_hz[divisor], cents.size(), median, std::abs(median) > 5 ? ": FAIL" : "");
  }
  const int needed = static_cast<int>(tones_hz.size()) * 2 / 3;
  std::printf("%s: %d of the track's %zu tones heard, %d more than 5 cents off\n", path, heard,
              tones_hz.size(), off);
  return heard >= needed && off == 0 ? 0 : 1;
}

int usage() {
  std::fputs(
      "usage: dosbox_check shots HINT:SHOT.png|FIRST-LAST:SHOT.png ...\n"
      "       dosbox_check sounding RECORDING.wav\n"
      "       dosbox_check pitch CAPTURE.wav\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "pitch") return check_pitch(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "sounding") return sounding(argv[2]);
  if (argc < 3 || std::string(argv[1]) != "shots") return usage();

  Frame first;
  {
    Machine machine;
    machine.compose_now(first);
  }
  std::vector<Shot> shots;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t colon = argument.find(':');
    if (colon == std::string::npos) return usage();
    Shot shot;
    const size_t dash = argument.find('-', 1);
    if (dash != std::string::npos && dash < colon) {
      shot.first_pass = std::atoi(argument.c_str());
      shot.last_pass = std::atoi(argument.c_str() + dash + 1);
    } else {
      shot.first_pass = std::atoi(argument.c_str()) - search_passes;
      shot.last_pass = shot.first_pass + 2 * search_passes;
    }
    shot.file = argument.substr(colon + 1);
    if (!read_shot(shot, first.palette)) {
      std::fprintf(stderr, "%s: not a 720x400 PNG\n", shot.file.c_str());
      return 1;
    }
    shots.push_back(std::move(shot));
  }
  return check_shots(shots);
}
