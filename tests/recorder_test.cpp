// The recorder: what --record accepts, and the files read back: the video through ffprobe and
// ffmpeg, the PNG frames, the WAV; and what is left after an error or an interruption.
#include "host/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/loader.h"
#include "frontend_fixture.h"
#include "host/png_writer.h"
#include "machine_fixture.h"

namespace {

TEST(RecordTarget, KindByTheFileName) {
  struct Case {
    const char* path;
    std::optional<RecordKind> kind;
  };
  const Case cases[] = {
      {"show.mp4", RecordKind::video},
      {"out/Show.MKV", RecordKind::video},
      {"show.wav", RecordKind::wav},
      {"frames/%05d.png", RecordKind::png_frames},
      {"f%d.png", RecordKind::png_frames},
      {"100%%-%03d.png", RecordKind::png_frames},
      {"show.png", std::nullopt},
      {"%d-%d.png", std::nullopt},
      {"%s.png", std::nullopt},
      {"f%d/a.png", std::nullopt},  // the number must be in the file's name
      {"show.avi", std::nullopt},
      {"show", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<RecordTarget> target = record_target_for(c.path, error);
    ASSERT_EQ(target.has_value(), c.kind.has_value()) << c.path << ": " << error;
    if (target) {
      EXPECT_EQ(target->kind, *c.kind) << c.path;
    } else {
      EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
  }
  const std::pair<const char*, std::string> names[] = {{"frames/%05d.png", "frames/00042.png"},
                                                       {"f%d.png", "f42.png"},
                                                       {"f%3d.png", "f 42.png"},
                                                       {"100%%-%03d.png", "100%-042.png"}};
  for (const auto& [pattern, name] : names) EXPECT_EQ(png_frame_path(pattern, 42), name);
}

// The frames and the sound a run ended by a key at `key_pass` gives, straight from the machine.
struct RecordedRun {
  std::vector<Frame> frames;
  double seconds_from_first_frame = 0;
};
RecordedRun run_to(int32_t key_pass) {
  RecordedRun run;
  Machine machine;
  MachineTime first = 0;
  const FrameWatch frames(machine, true, [&](const RetraceFrame& frame) {
    if (run.frames.empty()) first = frame.time;
    run.frames.push_back(*frame.picture);
  });
  const StatusChecks key(machine, [&](Machine& m, int32_t pass) {
    if (pass == key_pass) m.push_key(' ');
  });
  run_intro(machine);
  run.seconds_from_first_frame = seconds(machine.now() - first);
  return run;
}

std::string probe(const std::string& file, const std::string& stream, const std::string& entry) {
  std::string value = shell_output("ffprobe -v error -select_streams " + stream +
                                   " -count_frames -show_entries stream=" + entry +
                                   " -of default=noprint_wrappers=1:nokey=1 '" + file + "'");
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
  return value;
}

TEST(Recorder, VideoReadsBackWithEveryFrameAndTheSound) {
  if (!have_tool("ffmpeg") || !have_tool("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
  const std::filesystem::path folder = scratch_folder("video");
  const std::string video = (folder / "show.mp4").string();
  constexpr int32_t key_pass = 150;
  ASSERT_EQ(shell(program_path() + " --record '" + video + "' --key-at 150 > /dev/null"), 0);
  const RecordedRun run = run_to(key_pass);

  EXPECT_EQ(probe(video, "v:0", "codec_name"), "h264");
  EXPECT_EQ(probe(video, "v:0", "width"), "1440");
  EXPECT_EQ(probe(video, "v:0", "height"), "1080");
  EXPECT_EQ(probe(video, "v:0", "pix_fmt"), "yuv444p");
  EXPECT_EQ(probe(video, "v:0", "r_frame_rate"), "283220/4041");
  EXPECT_EQ(probe(video, "v:0", "nb_read_frames"), std::to_string(run.frames.size()));
  EXPECT_EQ(probe(video, "a:0", "codec_name"), "aac");
  EXPECT_EQ(probe(video, "a:0", "sample_rate"), std::to_string(SpeakerSynth::sample_rate_hz));
  EXPECT_NEAR(std::stod(probe(video, "a:0", "duration")), run.seconds_from_first_frame, 0.05);

  // A frame of the logo fading in, decoded: the composed frame, enlarged by nearest neighbour.
  constexpr size_t frame_number = 140;
  const std::string decoded = (folder / "frame.rgb").string();
  ASSERT_EQ(shell("ffmpeg -v error -i '" + video + "' -vf 'select=eq(n\\," +
                  std::to_string(frame_number) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" +
                  decoded + "'"),
            0);
  const std::string rgb = read_text(decoded);
  ASSERT_EQ(rgb.size(), 1440u * 1080u * 3u);
  const Frame& expected = run.frames[frame_number];
  int64_t total_error = 0;
  int far_off = 0;
  int lit = 0;
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1440; ++x) {
      const Rgb c = expected.palette[expected.pixels[(y * 400 / 1080) * 720 + x / 2]];
      const auto* got =
          reinterpret_cast<const uint8_t*>(&rgb[(static_cast<size_t>(y) * 1440 + x) * 3]);
      const int e = std::abs(got[0] - c.r) + std::abs(got[1] - c.g) + std::abs(got[2] - c.b);
      total_error += e;
      if (e > 60) ++far_off;
      if (c.r + c.g + c.b > 0) ++lit;
    }
  }
  EXPECT_GT(lit, 10000) << "the frame compared should show something";
  EXPECT_LT(static_cast<double>(total_error) / (1440.0 * 1080.0), 3.0);
  EXPECT_LT(far_off, 1440 * 1080 / 200);
  std::filesystem::remove_all(folder);
}

TEST(Recorder, PngFramesAreTheComposedFramesAndWavIsTheSound) {
  const std::filesystem::path folder = scratch_folder("frames");
  constexpr int32_t key_pass = 30;
  const RecordedRun run = run_to(key_pass);
  ASSERT_EQ(shell(program_path() + " --record '" + (folder / "f%03d.png").string() +
                  "' --key-at 30 > /dev/null"),
            0);
  for (size_t n = 0; n < run.frames.size(); ++n) {
    std::string error;
    const std::string expected = (folder / ("expected.png")).string();
    ASSERT_TRUE(write_png(expected, run.frames[n], error)) << error;
    const std::string name = png_frame_path("f%03d.png", n);
    EXPECT_EQ(read_text(folder / name), read_text(expected)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / png_frame_path("f%03d.png", run.frames.size())));

  const std::string wav = (folder / "show.wav").string();
  ASSERT_EQ(shell(program_path() + " --record '" + wav + "' --key-at 300 > /dev/null"), 0);
  const std::string bytes = read_text(wav);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  // 300 passes and the start-up: a little over 4.28 s of 16-bit samples at 48 kHz.
  const double wav_seconds = static_cast<double>(bytes.size() - 44) / 96000.0;
  EXPECT_NEAR(wav_seconds, 4.3, 0.1);
  std::filesystem::remove_all(folder);
}

// Every failure, before the show or during it, and every interruption, with --wav and --trace
// beside the recording: the documented exit code exactly (a crash is "non-zero" too), one line
// on standard error, and no file left, the recording's or the others'.
TEST(Recorder, FailuresAndInterruptionsLeaveNoFile) {
  const std::filesystem::path folder = scratch_folder("failures");
  const std::string video = (folder / "show.mp4").string();
  const std::string frames = (folder / "f%04d.png").string();
  // A file that fills up as it is written: a link to /dev/full, written straight into.
  const std::string full = (folder / "full.png").string();
  const std::string others =
      " --wav '" + (folder / "w.wav").string() + "' --trace '" + (folder / "t.txt").string() + "'";
  struct Case {
    const char* name;
    std::string command;
    int exit_code;
    std::string message;
    bool needs_ffmpeg = false;
    bool show_ran = false;
  };
  const Case cases[] = {
      {"no ffmpeg", "PATH=/nonexistent " + program_path() + " --record '" + video + "'", 1,
       "vgaintro: ffmpeg not found"},
      {"no such folder", program_path() + " --record '" + (folder / "none/show.mp4").string() + "'",
       1, "vgaintro: " + (folder / "none/show.mp4").string() + ": No such file or directory"},
      {"not a format", program_path() + " --record '" + (folder / "show.gif").string() + "'", 2,
       "vgaintro: --record takes FILE.mp4, FILE.mkv, FILE%05d.png or FILE.wav"},
      {"mute with the recorder", program_path() + " --record '" + video + "' --mute", 2,
       "vgaintro: --mute is for the window and the terminal"},
      {"a picture fails during the show",
       program_path() + " --record '" + (folder / "r.wav").string() + "' --key-at 30 --shot 10:'" +
           full + "'",
       1, "vgaintro: " + full + ": ", false, true},
      {"SIGINT, video",
       program_path() + " --record '" + video + "' & sleep 1; kill -INT $!; wait $!", 1,
       "vgaintro: recording interrupted: " + video + " not written", true},
      {"SIGTERM, video",
       program_path() + " --record '" + video + "' & sleep 1; kill -TERM $!; wait $!", 1,
       "vgaintro: recording interrupted: " + video + " not written", true},
      {"SIGQUIT, video",
       program_path() + " --record '" + video + "' & sleep 1; kill -QUIT $!; wait $!", 1,
       "vgaintro: recording interrupted: " + video + " not written", true},
      // As soon as the program catches SIGINT (its first step; before it, a shell's background
      // job ignores SIGINT as it inherits it, and a start under the sanitizers takes long).
      {"SIGINT early",
       program_path() + " --record '" + video +
           "' & p=$!; until ! kill -0 $p 2>/dev/null || { c=$(sed -n 's/^SigCgt:\t//p' "
           "/proc/$p/status) && [ $((0x$c & 2)) -ne 0 ]; }; do :; done; kill -INT $p; wait $p",
       1, "vgaintro: recording interrupted: " + video + " not written", true},
      {"SIGINT, PNG frames",
       program_path() + " --record '" + frames + "' & sleep 1; kill -INT $!; wait $!", 1,
       "vgaintro: recording interrupted: " + frames + " not written"},
      {"SIGTERM, WAV",
       program_path() + " --record '" + (folder / "r.wav").string() +
           "' & sleep 0.3; kill -TERM $!; wait $!",
       1, "vgaintro: recording interrupted: " + (folder / "r.wav").string() + " not written"},
  };
  const bool ffmpeg = have_tool("ffmpeg");
  for (const Case& c : cases) {
    if (c.needs_ffmpeg && !ffmpeg) continue;
    std::filesystem::create_symlink("/dev/full", full);
    const std::string out = (folder / "out").string();
    const std::string err = (folder / "err").string();
    // The others' options go after the recording's, before any "&".
    std::string command = c.command;
    const size_t background = command.find(" & ");
    command.insert(background == std::string::npos ? command.size() : background,
                   others + " > '" + out + "' 2> '" + err + "'");
    EXPECT_EQ(shell(command), c.exit_code) << c.name;
    const std::string said = read_text(err);
    const std::string farewell = read_text(out);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    std::filesystem::remove(full);
    EXPECT_EQ(said.rfind(c.message, 0), 0u) << c.name << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.name << ": " << said;
    // A show that ran shut down through the intro.
    if (c.show_ran || c.message.find("interrupted") != std::string::npos) {
      EXPECT_NE(farewell.find("Please come again!"), std::string::npos) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.name << ": a file was left";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::filesystem::remove_all(entry.path());
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
