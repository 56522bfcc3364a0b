// The recorder: what --record accepts, and the files read back: the video through ffprobe and
// ffmpeg, the PNG frames, the WAV; and what is left after an error or an interruption.
#include "host/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "app/loader.h"
#include "frontend_fixture.h"
#include "host/png_writer.h"
#include "machine_fixture.h"
#include "private_dev.h"

namespace {

// A decoded 1440 x 1080 picture's RGB bytes.
constexpr size_t video_picture_bytes = size_t{1440} * 1080 * 3;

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
      {"50%%off/f%05d.png", RecordKind::png_frames},  // %% in the folder as in the name
      {"show.png", std::nullopt},
      {"50%off/f%05d.png", std::nullopt},  // a % alone is refused, wherever it is
      {".mp4", std::nullopt},              // only an extension: a hidden file
      {"frames/.wav", std::nullopt},
      {"%d-%d.png", std::nullopt},
      // A width without the 0 pads with spaces: no file name wants those.
      {"f%3d.png", std::nullopt},
      {"f%0d.png", std::nullopt},
      {"f%010d.png", std::nullopt},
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
                                                       {"f%09d.png", "f000000042.png"},
                                                       {"100%%-%03d.png", "100%-042.png"},
                                                       {"50%%off/f%d.png", "50%off/f42.png"}};
  for (const auto& [pattern, name] : names) EXPECT_EQ(png_frame_path(pattern, 42), name);
}

TEST(RecordTarget, WhichNamesAreFramesOfAPattern) {
  struct Case {
    const char* pattern;
    const char* path;
    bool frame;
  };
  const Case cases[] = {
      {"f/%05d.png", "f/00042.png", true},  {"f/%05d.png", "f/123456.png", true},
      {"f/%05d.png", "f/0042.png", false},  {"f/%05d.png", "f/000042.png", false},
      {"f/%d.png", "f/42.png", true},       {"f/%d.png", "f/042.png", false},
      {"f/%d.png", "f/.png", false},        {"f/%d.png", "f/4x2.png", false},
      {"100%%-%d.png", "100%-7.png", true}, {"100%%-%d.png", "100%%-7.png", false},
      {"f/%d.png", "g/42.png", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(png_frames_include(c.pattern, c.path), c.frame) << c.pattern << " " << c.path;
  }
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

// How far decoded frame `n` of a 1440 x 1080 video is from the machine's frame enlarged by
// nearest neighbour: the mean of |dR| + |dG| + |dB| over the pixels, and the share of pixels
// more than 60 off.
struct PictureError {
  double mean = 0;
  double far_off = 0;
};
PictureError enlarged_error(const std::string& video, const std::filesystem::path& folder, size_t n,
                            const Frame& expected) {
  const std::string decoded = (folder / "frame.rgb").string();
  EXPECT_EQ(shell("ffmpeg -v error -y -i '" + video + "' -vf 'select=eq(n\\," + std::to_string(n) +
                  ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + decoded + "'"),
            0);
  const std::string rgb = read_text(decoded);
  EXPECT_EQ(rgb.size(), video_picture_bytes);
  if (rgb.size() != video_picture_bytes) return {1e9, 1};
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
  return {static_cast<double>(total_error) / (1440.0 * 1080.0), far_off / (1440.0 * 1080.0)};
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
  EXPECT_EQ(probe(video, "v:0", "pix_fmt"), "yuv420p");
  EXPECT_EQ(probe(video, "v:0", "profile"), "High");
  EXPECT_EQ(probe(video, "v:0", "r_frame_rate"), "283220/4041");
  // Every frame's time exact: one tick is 1/283220 s and every frame lasts 4041 of them.
  EXPECT_EQ(probe(video, "v:0", "time_base"), "1/283220");
  const std::string durations = shell_output(
      "ffprobe -v error -select_streams v:0 -show_entries packet=duration -of csv=p=0 '" + video +
      "' | sort | uniq -c");
  EXPECT_EQ(durations, "    " + std::to_string(run.frames.size()) + " 4041\n");
  EXPECT_EQ(probe(video, "v:0", "nb_read_frames"), std::to_string(run.frames.size()));
  EXPECT_EQ(probe(video, "a:0", "codec_name"), "aac");
  EXPECT_EQ(probe(video, "a:0", "sample_rate"), std::to_string(SpeakerSynth::sample_rate_hz));
  EXPECT_NEAR(std::stod(probe(video, "a:0", "duration")), run.seconds_from_first_frame, 0.05);

  // A frame of the logo fading in, decoded: the composed frame, enlarged by nearest neighbour,
  // with the coloured edges that 4:2:0 shares between two dot rows a little off.
  const PictureError error = enlarged_error(video, folder, 140, run.frames[140]);
  EXPECT_LT(error.mean, 6.0);
  EXPECT_LT(error.far_off, 0.04);
  std::filesystem::remove_all(folder);
}

// The recordings of the credits below run `--start-at 6999 --key-at 7003`: their video frame 2
// is the picture right after pass 7000, this one.
Frame credits_frame() {
  Frame picture;
  Machine machine;
  uint64_t frames = 0;
  const FrameWatch watch(machine, true, [&](const RetraceFrame& frame) {
    if (frames++ == 7001) picture = *frame.picture;
  });
  const StatusChecks key(machine, [](Machine& m, int32_t pass) {
    if (pass == 7003) m.push_key(' ');
  });
  run_intro(machine);
  return picture;
}

// Every colour of the palette decodes as itself (within the rounding of YUV), in both chroma
// layouts: a video tagged BT.709 must be made with that matrix (one made from the palette with
// BT.601's showed the dark red as (185, 16, 0)). In the credits, where the palette's saturated
// colours fill whole cells; each colour is judged by the dots whose neighbours share it.
TEST(Recorder, EveryColourDecodesAsItself) {
  if (!have_tool("ffmpeg") || !have_tool("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
  const std::filesystem::path folder = scratch_folder("colours");
  const Frame expected = credits_frame();
  for (const char* encoding : {"", "--yuv444"}) {
    const std::string video = (folder / "credits.mkv").string();
    ASSERT_EQ(shell(program_path() + " --record '" + video + "' " + encoding +
                    " --start-at 6999 --key-at 7003 > /dev/null"),
              0);
    const std::string decoded = (folder / "frame.rgb").string();
    ASSERT_EQ(shell("ffmpeg -v error -y -i " + shell_word(video) +
                    " -vf 'select=eq(n\\,2)' -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
                    shell_word(decoded)),
              0);
    const std::string rgb = read_text(decoded);
    ASSERT_EQ(rgb.size(), video_picture_bytes);
    std::array<std::array<int64_t, 3>, 16> sum{};
    std::array<int64_t, 16> dots{};
    for (int y = 1; y + 1 < frame_height; ++y) {
      for (int x = 1; x + 1 < frame_width; ++x) {
        const uint8_t index = expected.pixels[y * frame_width + x];
        bool inside = true;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            inside &= expected.pixels[(y + dy) * frame_width + x + dx] == index;
          }
        }
        if (!inside) continue;
        // The middle of the dot's block in the 1440 x 1080 picture.
        const size_t line = (static_cast<size_t>(y) * 1080 + 540) / 400;
        const size_t at = (line * 1440 + 2 * static_cast<size_t>(x) + 1) * 3;
        for (int c = 0; c < 3; ++c) sum[index][c] += static_cast<uint8_t>(rgb[at + c]);
        ++dots[index];
      }
    }
    int coloured = 0;
    for (int i = 0; i < 16; ++i) {
      if (dots[i] < 50) continue;
      const Rgb want = expected.palette[i];
      const int channels[3] = {want.r, want.g, want.b};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(static_cast<double>(sum[i][c]) / static_cast<double>(dots[i]), channels[c], 3.0)
            << (*encoding ? encoding : "4:2:0") << ": colour " << i << ", channel " << c;
      }
      coloured += want.r != want.g || want.g != want.b;
    }
    EXPECT_GE(coloured, 4) << "the frame should show the palette's colours";
  }
  std::filesystem::remove_all(folder);
}

// The other encodings read back as what they promise: 4:4:4 enlarged, and the lossless master
// with the machine's frames exactly.
TEST(Recorder, YUV444AndLosslessEncodings) {
  if (!have_tool("ffmpeg") || !have_tool("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
  const std::filesystem::path folder = scratch_folder("encodings");
  constexpr int32_t key_pass = 60;
  const RecordedRun run = run_to(key_pass);
  struct Case {
    const char* option;
    const char* file;
    const char* profile;
    const char* pix_fmt;
    const char* width;
    const char* height;
    const char* sample_aspect_ratio;
  };
  const Case cases[] = {
      {"--yuv444", "full.mkv", "High 4:4:4 Predictive", "yuv444p", "1440", "1080", "1:1"},
      {"--lossless", "master.mp4", "Profile 1", "gbrp", "720", "400", "20:27"},
  };
  for (const Case& c : cases) {
    const std::string video = (folder / c.file).string();
    ASSERT_EQ(shell(program_path() + " --record '" + video + "' " + c.option +
                    " --key-at 60 > /dev/null"),
              0)
        << c.option;
    EXPECT_EQ(probe(video, "v:0", "profile"), c.profile) << c.option;
    EXPECT_EQ(probe(video, "v:0", "pix_fmt"), c.pix_fmt) << c.option;
    EXPECT_EQ(probe(video, "v:0", "width"), c.width) << c.option;
    EXPECT_EQ(probe(video, "v:0", "height"), c.height) << c.option;
    EXPECT_EQ(probe(video, "v:0", "sample_aspect_ratio"), c.sample_aspect_ratio) << c.option;
    EXPECT_EQ(probe(video, "v:0", "nb_read_frames"), std::to_string(run.frames.size())) << c.option;
  }
  // 4:4:4 keeps the coloured edges too.
  const PictureError error =
      enlarged_error((folder / "full.mkv").string(), folder, 40, run.frames[40]);
  EXPECT_LT(error.mean, 3.0);
  EXPECT_LT(error.far_off, 0.005);

  // Every frame of the master is the machine's, dot for dot.
  const std::string decoded = (folder / "master.rgb").string();
  ASSERT_EQ(shell("ffmpeg -v error -i '" + (folder / "master.mp4").string() +
                  "' -f rawvideo -pix_fmt rgb24 '" + decoded + "'"),
            0);
  const std::string rgb = read_text(decoded);
  ASSERT_EQ(rgb.size(), run.frames.size() * frame_dots * 3);
  std::vector<uint8_t> expected(frame_dots * 3);
  for (size_t n = 0; n < run.frames.size(); ++n) {
    frame_to_rgb(run.frames[n], expected.data());
    ASSERT_EQ(std::memcmp(rgb.data() + n * expected.size(), expected.data(), expected.size()), 0)
        << "frame " << n;
  }
  std::filesystem::remove_all(folder);
}

// --look crt: the video is the machine's frame drawn with the monitor's look at the video's
// size (what CrtLook draws, within the encoding's rounding), not the frame enlarged; and the
// same run gives the same video.
TEST(Recorder, CrtLookVideoIsTheLookAtTheVideosSize) {
  if (!have_tool("ffmpeg") || !have_tool("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
  const std::filesystem::path folder = scratch_folder("look");
  const Frame expected = credits_frame();
  CrtLook look;
  look.resize(1440, 1080);
  std::vector<uint32_t> drawn(size_t{1440} * 1080);
  look.draw(expected, drawn.data(), 1440);

  struct Case {
    const char* encoding;
    const char* file;
    const char* pix_fmt;
    double mean_error_at_most;
  };
  // 4:2:0 shares a colour between 2 x 2 pixels, where the grille gives each its own.
  const Case cases[] = {{"--yuv444", "look444.mkv", "yuv444p", 3.0},
                        {"", "look.mp4", "yuv420p", 9.0}};
  for (const Case& c : cases) {
    const std::string video = (folder / c.file).string();
    const std::string command = program_path() + " --record '" + video + "' --look crt " +
                                c.encoding + " --start-at 6999 --key-at 7003 > /dev/null";
    ASSERT_EQ(shell(command), 0) << c.encoding;
    EXPECT_EQ(probe(video, "v:0", "width"), "1440");
    EXPECT_EQ(probe(video, "v:0", "height"), "1080");
    EXPECT_EQ(probe(video, "v:0", "pix_fmt"), c.pix_fmt);
    EXPECT_EQ(probe(video, "v:0", "color_space"), "bt709");
    const std::string decoded = (folder / "frame.rgb").string();
    const auto decode = [&](const std::string& file) {
      EXPECT_EQ(shell("ffmpeg -v error -y -i " + shell_word(file) +
                      " -vf 'select=eq(n\\,2)' -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
                      shell_word(decoded)),
                0);
      return read_text(decoded);
    };
    const std::string rgb = decode(video);
    ASSERT_EQ(rgb.size(), video_picture_bytes);
    double error = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      const uint32_t want = drawn[i];
      const auto* got = reinterpret_cast<const uint8_t*>(&rgb[i * 3]);
      error += std::abs(got[0] - static_cast<int>(want >> 16 & 0xFF)) +
               std::abs(got[1] - static_cast<int>(want >> 8 & 0xFF)) +
               std::abs(got[2] - static_cast<int>(want & 0xFF));
    }
    const double look_error = error / static_cast<double>(drawn.size());
    EXPECT_LT(look_error, c.mean_error_at_most) << c.encoding;
    // Farther from the plain enlargement, which has neither lines nor grille nor glow.
    EXPECT_GT(enlarged_error(video, folder, 2, expected).mean, 1.5 * look_error) << c.encoding;
    // The same run again: the same pictures.
    const std::string again = (folder / (std::string("again-") + c.file)).string();
    ASSERT_EQ(shell(program_path() + " --record '" + again + "' --look crt " + c.encoding +
                    " --start-at 6999 --key-at 7003 > /dev/null"),
              0);
    EXPECT_EQ(decode(again), rgb) << c.encoding;
  }
  std::filesystem::remove_all(folder);
}

// At 60 frames a second, frame k is the newest machine frame due at k / 60 s: of each 70.086
// about 10 are left out, by the exact ratio, and the sound is the same.
TEST(Recorder, LowerFrameRateShowsTheNewestFrameDue) {
  const std::pair<uint64_t, uint64_t> shown[] = {{0, 0},   {1, 1},   {5, 5},   {6, 7},
                                                 {12, 14}, {59, 68}, {60, 70}, {242460, 283220}};
  for (const auto& [k, source] : shown) EXPECT_EQ(source_frame_at_rate(k, 60), source) << k;
  EXPECT_EQ(frames_at_rate(283220, 60), 242460u);  // 4041 s exactly
  EXPECT_EQ(frames_at_rate(1, 60), 1u);
  EXPECT_EQ(frames_at_rate(8, 60), 7u);  // frame 6 is the first left out
  EXPECT_EQ(frames_at_rate(100, 0), 100u);

  const std::filesystem::path folder = scratch_folder("rate");
  constexpr int32_t key_pass = 30;
  const RecordedRun run = run_to(key_pass);
  ASSERT_EQ(shell(program_path() + " --record '" + (folder / "f%03d.png").string() +
                  "' --fps 60 --key-at 30 > /dev/null"),
            0);
  const uint64_t count = frames_at_rate(run.frames.size(), 60);
  ASSERT_LT(count, run.frames.size());
  for (uint64_t k = 0; k < count; ++k) {
    std::string error;
    const std::string expected = (folder / "expected.png").string();
    ASSERT_TRUE(write_png(expected, run.frames[source_frame_at_rate(k, 60)], error)) << error;
    EXPECT_EQ(read_text(folder / png_frame_path("f%03d.png", k)), read_text(expected)) << k;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / png_frame_path("f%03d.png", count)));

  if (have_tool("ffmpeg") && have_tool("ffprobe")) {
    const std::string video = (folder / "60.mp4").string();
    ASSERT_EQ(shell(program_path() + " --record '" + video + "' --fps 60 --key-at 30 > /dev/null"),
              0);
    EXPECT_EQ(probe(video, "v:0", "r_frame_rate"), "60/1");
    EXPECT_EQ(probe(video, "v:0", "nb_read_frames"), std::to_string(count));
    EXPECT_NEAR(std::stod(probe(video, "a:0", "duration")), run.seconds_from_first_frame, 0.05);
  }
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
  // A file that fills up as it is written: a link to /dev/full, written straight into (in a
  // private /dev).
  const std::string full = (folder / "full.png").string();
  const std::string no_private_dev = private_dev_unavailable();
  const std::string others =
      " --wav '" + (folder / "w.wav").string() + "' --trace '" + (folder / "t.txt").string() + "'";
  // An interruption names every output of the run.
  const std::string wav_and_trace =
      (folder / "t.txt").string() + " and " + (folder / "w.wav").string() + " not written\n";
  // An ffmpeg that takes no frame (the pipe fills and the recorder waits on it) but the sound.
  const std::filesystem::path stalled = scratch_folder("stalled-ffmpeg");
  std::ofstream(stalled / "ffmpeg") << "#!/bin/sh\n"
                                       "case \"$*\" in *rawvideo*) exec sleep 60;; esac\n"
                                       "exec cat <&3 >/dev/null\n";
  std::filesystem::permissions(stalled / "ffmpeg", std::filesystem::perms::owner_all);
  // An ffmpeg that takes everything, says it is done and writes nothing.
  const std::filesystem::path idle = scratch_folder("idle-ffmpeg");
  std::ofstream(idle / "ffmpeg") << "#!/bin/sh\n"
                                    "case \"$*\" in *pipe:3*) exec cat <&3 >/dev/null;; esac\n";
  std::filesystem::permissions(idle / "ffmpeg", std::filesystem::perms::owner_all);
  struct Case {
    const char* name;
    std::string command;
    int exit_code;
    std::string message;
    bool needs_ffmpeg = false;
    bool show_ran = false;
    bool full_device = false;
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
       1, "vgaintro: " + full + ": ", false, true, true},
      {"SIGINT, video",
       program_path() + " --record '" + video + "' & sleep 1; kill -INT $!; wait $!", 1,
       "vgaintro: interrupted: " + video + ", " + wav_and_trace, true},
      {"SIGTERM, video",
       program_path() + " --record '" + video + "' & sleep 1; kill -TERM $!; wait $!", 1,
       "vgaintro: interrupted: " + video + ", " + wav_and_trace, true},
      {"an ffmpeg that writes nothing",
       "PATH='" + idle.string() + "':$PATH " + program_path() + " --record '" + video +
           "' --key-at 30",
       1, "vgaintro: ffmpeg failed to put the sound with the video: " + video + " would be empty\n",
       false, true},
      {"SIGTERM while ffmpeg takes no frame",
       "PATH='" + stalled.string() + "':$PATH " + program_path() + " --record '" + video +
           "' & sleep 1; kill -TERM $!; wait $!",
       1, "vgaintro: interrupted: " + video + ", " + wav_and_trace},
      {"SIGQUIT, video",
       program_path() + " --record '" + video + "' & sleep 1; kill -QUIT $!; wait $!", 1,
       "vgaintro: interrupted: " + video + ", " + wav_and_trace, true},
      // As soon as the program catches SIGINT (its first step; before it, a shell's background
      // job ignores SIGINT as it inherits it, and a start under the sanitizers takes long).
      {"SIGINT early",
       program_path() + " --record '" + video +
           "' & p=$!; until ! kill -0 $p 2>/dev/null || { c=$(sed -n 's/^SigCgt:\t//p' "
           "/proc/$p/status) && [ $((0x$c & 2)) -ne 0 ]; }; do :; done; kill -INT $p; wait $p",
       1, "vgaintro: interrupted: " + video + ", " + wav_and_trace, true},
      {"SIGINT, PNG frames",
       program_path() + " --record '" + frames + "' & sleep 1; kill -INT $!; wait $!", 1,
       "vgaintro: interrupted: " + frames + ", " + wav_and_trace},
      {"SIGTERM, WAV",
       program_path() + " --record '" + (folder / "r.wav").string() +
           "' & sleep 0.3; kill -TERM $!; wait $!",
       1, "vgaintro: interrupted: " + (folder / "r.wav").string() + ", " + wav_and_trace},
  };
  const bool ffmpeg = have_tool("ffmpeg");
  for (const Case& c : cases) {
    if ((c.needs_ffmpeg && !ffmpeg) || (c.full_device && !no_private_dev.empty())) continue;
    const std::string out = (folder / "out").string();
    const std::string err = (folder / "err").string();
    // The others' options go after the recording's, before any "&".
    std::string command = c.command;
    const size_t background = command.find(" & ");
    command.insert(background == std::string::npos ? command.size() : background,
                   others + " > " + shell_word(out) + " 2> " + shell_word(err));
    const int exit_code =
        c.full_device ? run_in_private_dev("ln -s /dev/full " + shell_word(full) + " && " + command,
                                           folder / "devices")
                      : shell(command);
    EXPECT_EQ(exit_code, c.exit_code) << c.name;
    if (c.full_device) {
      EXPECT_EQ(read_text(folder / "devices"), private_dev_as_made);
      std::filesystem::remove(folder / "devices");
    }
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
  std::filesystem::remove_all(stalled);
  std::filesystem::remove_all(idle);
}

}  // namespace
