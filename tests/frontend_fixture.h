// Helpers for the front-end tests: the program's path, shell commands, tools that may be
// missing, and a machine showing a test page with a tone on the speaker.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/speaker_synth.h"

inline std::string program_path() {
  return VGAINTRO_BINARY_DIR "/app/vgaintro";
}

// A word for the shell, in single quotes.
inline std::string shell_word(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; its exit code.
inline int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A shell command's standard output.
inline std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

inline bool have_tool(const std::string& name) {
  return shell("command -v " + name + " >/dev/null 2>&1") == 0;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder for one test's files.
inline std::filesystem::path scratch_folder(const std::string& name) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("vgaintro-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Every glyph in every foreground on a few backgrounds, straight into the adapter's text memory
// (mode 3 as the BIOS left it, start address 0), and a 1 kHz square on the speaker.
inline constexpr int test_tone_divisor = 1193;  // 1193182 / 1193 = 1000.2 Hz
inline void show_test_page(Machine& machine) {
  uint8_t* text = machine.vga().text_memory();
  for (size_t cell = 0; cell < screen_cells; ++cell) {
    const size_t row = cell / screen_columns;
    text[2 * cell] = static_cast<uint8_t>(cell & 0xFF);
    // Foregrounds 0-15 across, backgrounds 0-7 down; no blink bit, so the picture holds still.
    text[2 * cell + 1] = static_cast<uint8_t>(((row % 8) << 4) | ((cell + row) & 0x0F));
  }
  machine.out_byte(0x43, 0xB6);  // channel 2, both bytes, mode 3
  machine.out_byte(0x42, test_tone_divisor & 0xFF);
  machine.out_byte(0x42, test_tone_divisor >> 8);
  machine.out_byte(0x61, static_cast<uint8_t>(machine.speaker().port_value() | 0x03));
}

// The tone's frequency in a stretch of 48 kHz samples: the median time between its rising zero
// crossings (a live device may have had a stretch of silence put in to keep its queue full).
inline double tone_hz(const int16_t* samples, size_t count) {
  std::vector<size_t> periods;
  size_t last = 0;
  for (size_t i = 1; i < count; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (last != 0) periods.push_back(i - last);
      last = i;
    }
  }
  if (periods.size() < 10) return 0;
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return static_cast<double>(SpeakerSynth::sample_rate_hz) /
         static_cast<double>(periods[periods.size() / 2]);
}
