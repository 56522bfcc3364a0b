#include "host/recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/png_writer.h"
#include "host/video_yuv.h"
#include "platform/composer.h"

extern char** environ;

namespace {

// 28322000 / 404100 frames a second, in lowest terms.
constexpr const char* frame_rate = "283220/4041";
constexpr int default_record_scale = 2;

// The conversions of a PNG pattern: each %d or %0Nd (N from 1 to 9: zero-padded to N digits),
// its position and length ("%05d": 4), and whether there is any other ("%%" is one % of the
// name, as in ffmpeg's patterns). A width without the 0 would pad with spaces, which no one
// wants in a file name.
struct PatternFields {
  std::vector<std::pair<size_t, size_t>> numbers;
  bool malformed_number = false;  // "%3d", "%00d"
  bool other = false;             // a % of the name written alone: "50%off"
};
PatternFields pattern_fields(const std::string& pattern) {
  PatternFields fields;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    const std::string_view rest = std::string_view(pattern).substr(i + 1);
    if (rest.starts_with('%')) {
      ++i;
      continue;
    }
    const bool padded =
        rest.size() >= 3 && rest[0] == '0' && rest[1] >= '1' && rest[1] <= '9' && rest[2] == 'd';
    if (!padded && !rest.starts_with('d')) {
      const bool digit = !rest.empty() && rest[0] >= '0' && rest[0] <= '9';
      (digit ? fields.malformed_number : fields.other) = true;
      continue;
    }
    fields.numbers.emplace_back(i, padded ? size_t{4} : size_t{2});
    i += fields.numbers.back().second - 1;
  }
  return fields;
}

// The one number of a PNG pattern; nullopt if it has none, more than one, or another conversion.
std::optional<std::pair<size_t, size_t>> number_field(const std::string& pattern) {
  const PatternFields fields = pattern_fields(pattern);
  if (fields.other || fields.malformed_number || fields.numbers.size() != 1) return std::nullopt;
  return fields.numbers.front();
}

// Why a PNG pattern cannot number the frames, or nothing when it can.
std::optional<std::string> pattern_problem(const std::string& pattern) {
  const PatternFields fields = pattern_fields(pattern);
  if (fields.other) {
    return "--record FILE.png: a % that is not the frame number is written %% (as in "
           "50%%off/f%05d.png), not '" +
           pattern + "'";
  }
  const std::optional<std::pair<size_t, size_t>> field = number_field(pattern);
  const size_t name_starts =
      pattern.size() - std::filesystem::path(pattern).filename().string().size();
  if (field && field->first >= name_starts) return std::nullopt;
  return "--record FILE.png needs one %d or %0Nd in the file name for the frame number (e.g. "
         "frames/%05d.png), not '" +
         pattern + "'";
}

// A piece of a pattern as it appears in the file name: "%%" stands for one %.
std::string unescape_percent(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
  }
  return out;
}

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    const size_t colon = rest.find(':');
    const std::filesystem::path folder =
        colon == 0 ? std::filesystem::path(".") : std::filesystem::path(rest.substr(0, colon));
    const std::string candidate = (folder / name).string();
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// Runs a program with the given arguments; its standard input is /dev/null, its own process
// group keeps it from the terminal's Ctrl+C (the recorder decides what becomes of it), and
// `pipe_read` (if not -1) becomes its fd 3.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, int pipe_read,
            std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (pipe_read >= 0) posix_spawn_file_actions_adddup2(&actions, pipe_read, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int result =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    error = program + ": " + std::strerror(result);
    return -1;
  }
  return pid;
}

// Whether the program ended well. A stop asked for while it runs (a signal during the final
// encode or the mux) ends it instead, at once, since its output is dropped: it is looked for
// every few ms.
bool wait_for(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (StopSignals::last_signal() != 0) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    usleep(5000);
  }
}

// What is wrong with the video ffmpeg put together in `path`, or nothing when it begins as its
// container does: an MP4 with its ftyp box, a Matroska file with the EBML magic.
std::optional<std::string> video_problem(const std::string& path, bool mp4) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  const std::streamsize got = in.gcount();
  if (got == 0) return "would be empty";
  const bool fits = mp4 ? got == 8 && std::memcmp(head + 4, "ftyp", 4) == 0
                        : got >= 4 && std::memcmp(head, "\x1A\x45\xDF\xA3", 4) == 0;
  if (fits) return std::nullopt;
  return std::string("would not be ") + (mp4 ? "an MP4 file" : "a Matroska file");
}

// How long a write to ffmpeg waits for room in the pipe before it looks for a stop again.
constexpr int pipe_wait_ms = 50;

const char* ffmpeg_missing =
    "ffmpeg not found: recording a video needs Debian's ffmpeg package (apt-get install ffmpeg)";

}  // namespace

std::optional<RecordTarget> record_target_for(const std::string& path, std::string& error) {
  if (has_extension(path, "mp4") || has_extension(path, "mkv")) {
    return RecordTarget{RecordKind::video, path};
  }
  if (has_extension(path, "wav")) return RecordTarget{RecordKind::wav, path};
  if (has_extension(path, "png")) {
    if (const std::optional<std::string> problem = pattern_problem(path)) {
      error = *problem;
      return std::nullopt;
    }
    return RecordTarget{RecordKind::png_frames, path};
  }
  error = "--record takes FILE.mp4, FILE.mkv, FILE%05d.png or FILE.wav, not '" + path + "'";
  return std::nullopt;
}

std::string png_frame_path(const std::string& pattern, uint64_t number) {
  const std::optional<std::pair<size_t, size_t>> field = number_field(pattern);
  if (!field) return pattern;
  const size_t width =
      field->second == 4 ? static_cast<size_t>(pattern[field->first + 2] - '0') : 0;
  const std::string number_text = std::to_string(number);
  return unescape_percent(std::string_view(pattern).substr(0, field->first)) +
         std::string(width > number_text.size() ? width - number_text.size() : 0, '0') +
         number_text +
         unescape_percent(std::string_view(pattern).substr(field->first + field->second));
}

bool png_frames_include(const std::string& pattern, const std::string& path) {
  const std::optional<std::pair<size_t, size_t>> field = number_field(pattern);
  if (!field) return false;
  const std::string head = unescape_percent(std::string_view(pattern).substr(0, field->first));
  const std::string tail =
      unescape_percent(std::string_view(pattern).substr(field->first + field->second));
  if (path.size() <= head.size() + tail.size() || !path.starts_with(head) ||
      !path.ends_with(tail)) {
    return false;
  }
  const std::string digits = path.substr(head.size(), path.size() - head.size() - tail.size());
  uint64_t number = 0;
  const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return ec == std::errc() && stop == digits.data() + digits.size() &&
         png_frame_path(pattern, number) == path;
}

bool check_record_target(const RecordTarget& target, uint64_t frames, std::string& error) {
  if (target.kind == RecordKind::video && !find_program("ffmpeg")) {
    error = ffmpeg_missing;
    return false;
  }
  if (target.kind != RecordKind::png_frames) return can_write(target.path, error);
  // The last frame's name is the longest.
  return can_write(png_frame_path(target.path, 0), error) &&
         can_write(png_frame_path(target.path, frames - 1), error);
}

void record_video_size(int scale, int& width, int& height) {
  const int n = scale > 0 ? scale : default_record_scale;
  width = 720 * n;
  height = 540 * n;
}

uint64_t frames_at_rate(uint64_t frames, int fps) {
  if (fps <= 0) return frames;
  // Output frame k shows source frame floor(k * 283220 / (4041 * fps)), which is below `frames`
  // for k < frames * 4041 * fps / 283220.
  const uint64_t per_second = 4041 * static_cast<uint64_t>(fps);
  return (frames * per_second + 283220 - 1) / 283220;
}

uint64_t source_frame_at_rate(uint64_t k, int fps) {
  return k * 283220 / (4041 * static_cast<uint64_t>(fps));
}

// --- the recorder ---

Recorder::Recorder(Machine& machine, const RecorderOptions& options)
    : machine_(machine),
      options_(options),
      feed_(std::make_unique<SpeakerFeed>(machine, options.sound_from)) {
  machine.attach(*this, {.frames = true, .pictures = options.target.kind != RecordKind::wav});
}

std::unique_ptr<Recorder> Recorder::open(Machine& machine, const RecorderOptions& options,
                                         std::string& error) {
  std::unique_ptr<Recorder> recorder(new Recorder(machine, options));
  switch (options.target.kind) {
    case RecordKind::video:
      if (options.look == PictureLook::crt) {
        int width = 0;
        int height = 0;
        record_video_size(options.scale, width, height);
        recorder->look_.emplace();
        recorder->look_->resize(width, height);
        recorder->look_pixels_.resize(static_cast<size_t>(width) * height);
      }
      if (!recorder->start_video(error)) return nullptr;
      break;
    case RecordKind::wav: {
      std::optional<WavWriter> wav = WavWriter::open(options.target.path, error);
      if (!wav) return nullptr;
      recorder->wav_.emplace(std::move(*wav));
      break;
    }
    case RecordKind::png_frames:
      break;
  }
  return recorder;
}

bool Recorder::start_video(std::string& error) {
  const std::optional<std::string> ffmpeg = find_program("ffmpeg");
  if (!ffmpeg) {
    error = ffmpeg_missing;
    return false;
  }
  video_part_ = AtomicFile::scratch_beside(options_.target.path, error);
  sound_part_ = AtomicFile::scratch_beside(options_.target.path, error);
  if (!video_part_ || !sound_part_) {
    if (error.empty()) error = options_.target.path + ": cannot be written";
    return false;
  }
  // The sound is encoded while the show runs, beside the video, so that the end is only a copy.
  const std::vector<std::string> sound_arguments = {"-hide_banner",
                                                    "-loglevel",
                                                    "error",
                                                    "-nostdin",
                                                    "-y",
                                                    "-f",
                                                    "s16le",
                                                    "-sample_rate",
                                                    std::to_string(SpeakerSynth::sample_rate_hz),
                                                    "-ch_layout",
                                                    "mono",
                                                    "-i",
                                                    "pipe:3",
                                                    "-c:a",
                                                    "aac",
                                                    "-b:a",
                                                    "160k",
                                                    "-f",
                                                    "mp4",
                                                    sound_part_->temporary_path()};
  return start_encoder(*ffmpeg, encoder_arguments(video_part_->temporary_path()), encoder_,
                       frame_pipe_, error) &&
         start_encoder(*ffmpeg, sound_arguments, sound_encoder_, sound_pipe_, error);
}

bool Recorder::start_encoder(const std::string& ffmpeg, const std::vector<std::string>& arguments,
                             pid_t& process, int& pipe, std::string& error) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
    return false;
  }
  process = spawn(ffmpeg, arguments, pipe_ends[0], error);
  close(pipe_ends[0]);
  if (process < 0) {
    close(pipe_ends[1]);
    return false;
  }
  pipe = pipe_ends[1];
  // Frames are large: a deeper pipe lets ffmpeg and the machine overlap. Writes do not block, so
  // that a stop can be seen while ffmpeg is slow to read.
  fcntl(pipe, F_SETPIPE_SZ, 1 << 20);
  fcntl(pipe, F_SETFL, O_NONBLOCK);
  return true;
}

std::vector<std::string> Recorder::encoder_arguments(const std::string& output) const {
  // The frames as they come on the pipe: the machine's 720 x 400 colour indices with their
  // palette, or with the look, the video's own Y'CbCr at its size.
  const bool full_chroma = options_.encoding == VideoEncoding::chroma_444;
  std::vector<std::string> arguments = {"-hide_banner", "-loglevel", "error",   "-nostdin",
                                        "-y",           "-f",        "rawvideo"};
  if (look_) {
    arguments.insert(arguments.end(),
                     {"-pixel_format", full_chroma ? "yuv444p" : "yuv420p", "-video_size",
                      std::to_string(look_->width()) + "x" + std::to_string(look_->height()),
                      "-color_range", "tv", "-colorspace", "bt709"});
  } else {
    arguments.insert(arguments.end(),
                     {"-pixel_format", "pal8", "-video_size",
                      std::to_string(frame_width) + "x" + std::to_string(frame_height)});
  }
  arguments.insert(arguments.end(),
                   {"-framerate", rate(), "-i", "pipe:3", "-fps_mode", "passthrough"});
  if (options_.encoding == VideoEncoding::lossless) {
    // The machine's dots as they are, 720 x 400 RGB, as lossless VP9 (profile 1, in RGB): ffmpeg
    // and the browsers decode it to the same colours. Lossless H.264 in RGB came out green and
    // purple in Chromium, which takes its planes for YUV; FFV1 it does not decode at all.
    // Players enlarge by the 20:27 dot shape. The palette goes to RGB first: from a palette the
    // scaler would pass through YUV, and lose the exact colours.
    arguments.insert(arguments.end(),
                     {"-vf", "format=rgb24,setsar=20/27", "-pix_fmt", "gbrp", "-c:v", "libvpx-vp9",
                      "-lossless", "1", "-deadline", "realtime", "-cpu-used", "6", "-row-mt", "1"});
  } else {
    int width = 0;
    int height = 0;
    record_video_size(options_.scale, width, height);
    // Nearest neighbour to 4:3, BT.709; 4:2:0 (High profile) plays everywhere, 4:4:4 keeps
    // every dot's own colour. The palette's colours go to RGB first: from a palette, the scaler
    // makes its YUV with the BT.601 matrix whatever it is told, and a player reading BT.709
    // shows the dark red as (185, 16, 0).
    // With the look the frames come as the video stores them already.
    arguments.insert(
        arguments.end(),
        {"-vf",
         look_ ? "setsar=1"
               : "format=rgb24,scale=" + std::to_string(width) + ":" + std::to_string(height) +
                     ":flags=neighbor:out_color_matrix=bt709:out_range=tv,setsar=1,"
                     "format=" +
                     (full_chroma ? "yuv444p" : "yuv420p"),
         "-c:v", "libx264", "-preset", "ultrafast", "-tune", "animation", "-crf", "14",
         // ultrafast's speed with the High profile's 8x8 transform and CABAC: a
         // quarter smaller and no slower, since less is written.
         "-x264-params", "8x8dct=1:cabac=1", "-profile:v", full_chroma ? "high444" : "high",
         "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range",
         "tv"});
    if (full_chroma) {
      // x264 keeps a few whole frames for each of its threads (by default one and a half a
      // core): at 4:4:4 on many cores that is a gigabyte. Eight hold it near 270 MB, no slower.
      const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
      arguments.insert(arguments.end(),
                       {"-threads", std::to_string(std::min(8u, cores * 3 / 2 + 1))});
    }
  }
  // An MP4 whose time base is one frame's tick (1/283220 s, a frame 4041 of them), so that
  // every frame's time is exact until the sound is put with it.
  arguments.insert(arguments.end(), {"-video_track_timescale", timescale(), "-f", "mp4", output});
  return arguments;
}

std::string Recorder::rate() const {
  return options_.fps > 0 ? std::to_string(options_.fps) : frame_rate;
}

std::string Recorder::timescale() const {
  return options_.fps > 0 ? std::to_string(options_.fps) : "283220";
}

Recorder::~Recorder() {
  if (attached_) machine_.detach(*this);
  discard();
}

void Recorder::fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  // Nothing more can be written: the show ends at the next status check.
  StopSignals::request();
}

void Recorder::drop_encoders() {
  // The encoders go first: a pipe closed on one mid-frame would have it report a short frame
  // of a recording that is being dropped anyway. Both pipes close, so that neither is written
  // again.
  for (const pid_t process : {encoder_, sound_encoder_}) {
    if (process > 0) kill(process, SIGKILL);
  }
  for (int* pipe : {&frame_pipe_, &sound_pipe_}) {
    if (*pipe >= 0) close(*pipe);
    *pipe = -1;
  }
}

void Recorder::discard() {
  drop_encoders();
  for (pid_t* process : {&encoder_, &sound_encoder_}) {
    if (*process > 0) {
      wait_for(*process);
      *process = -1;
    }
  }
  video_part_.reset();
  sound_part_.reset();
  wav_.reset();  // an unfinished WAV removes its temporary file
  frame_files_.discard();
}

void Recorder::take_sound(uint64_t pit_clock) {
  samples_.clear();
  feed_->render_until(pit_clock, samples_);
  // Every sample goes through the cone, the ones left out too, so that it stands where the
  // sound does.
  if (options_.cone) options_.cone->filter(samples_.data(), samples_.size());
  size_t skip = 0;
  if (samples_to_skip_ > 0) {
    skip = static_cast<size_t>(std::min<uint64_t>(samples_to_skip_, samples_.size()));
    samples_to_skip_ -= skip;
  }
  const size_t count = samples_.size() - skip;
  if (count == 0) return;
  if (sound_pipe_ >= 0) {
    write_to(sound_pipe_, reinterpret_cast<const uint8_t*>(samples_.data() + skip),
             count * sizeof(int16_t));
  }
  if (wav_) wav_->write(samples_.data() + skip, count);
}

// A frame for ffmpeg's pal8: the 720 x 400 colour indices, then the 256-entry palette as
// 0xAARRGGBB words (the 16 colours of the frame, the rest black). With the look: the frame drawn
// with it, as the video's Y'CbCr planes.
void Recorder::write_video_frame(const Frame& frame) {
  if (look_) {
    look_->draw(frame, look_pixels_.data(), look_->width());
    rgb_to_bt709(
        look_pixels_.data(), look_->width(), look_->height(),
        options_.encoding == VideoEncoding::chroma_444 ? ChromaLayout::full : ChromaLayout::half,
        look_planes_);
    write_to(frame_pipe_, look_planes_.data(), look_planes_.size());
    return;
  }
  const std::array<uint32_t, 16> colours = packed_palette(frame, PixelLayout{});
  std::copy(colours.begin(), colours.end(), palette_.begin());
  write_to(frame_pipe_, frame.pixels.data(), frame.pixels.size());
  write_to(frame_pipe_, reinterpret_cast<const uint8_t*>(palette_.data()),
           palette_.size() * sizeof(uint32_t));
}

void Recorder::write_to(int& pipe, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (pipe >= 0 && done < size) {
    const ssize_t n = write(pipe, data + done, size - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      // A stalled ffmpeg holds the run only until a stop is asked for: the recording is
      // dropped then.
      if (StopSignals::requested()) {
        drop_encoders();
        return;
      }
      pollfd room{pipe, POLLOUT, 0};
      poll(&room, 1, pipe_wait_ms);
      continue;
    }
    if (n <= 0) {
      // After a stop the recording is dropped anyway: that is what is said, not the pipe.
      if (StopSignals::requested()) {
        drop_encoders();
        return;
      }
      fail("ffmpeg stopped taking " + std::string(pipe == frame_pipe_ ? "frames" : "the sound") +
           " (" + std::strerror(errno) + ")");
      close(pipe);
      pipe = -1;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void Recorder::on_frame(const RetraceFrame& frame) {
  if (!error_.empty()) return;
  if (!sound_started_) {
    sound_started_ = true;
    if (options_.target.kind == RecordKind::video) {
      // The video starts at this frame's moment; so does its sound.
      samples_to_skip_ = frame.time / (units_per_second / SpeakerSynth::sample_rate_hz) -
                         feed_->samples_rendered();
    }
  }
  take_sound(frame.time / units_per_pit_clock);
  // At a lower rate, each output frame is the newest machine frame due at its time: this one
  // is shown once or not at all.
  const bool shown =
      options_.fps <= 0 || source_frame_at_rate(frames_written_, options_.fps) == frames_;
  if (shown) {
    switch (options_.target.kind) {
      case RecordKind::video:
        if (frame_pipe_ >= 0) write_video_frame(*frame.picture);
        break;
      case RecordKind::png_frames: {
        std::string error;
        std::optional<AtomicFile> file =
            AtomicFile::create(png_frame_path(options_.target.path, frames_written_), error);
        if (!file || !write_png(*file, *frame.picture, error) ||
            !frame_files_.add(std::move(*file), error)) {
          fail(error);
        }
        break;
      }
      case RecordKind::wav:
        break;
    }
    ++frames_written_;
  }
  ++frames_;
}

bool Recorder::finish(OutputSet& outputs, std::string& error) {
  machine_.detach(*this);
  attached_ = false;
  // The sound of the run's last moments, after the last frame.
  if (error_.empty()) take_sound(machine_.pit_clock());
  feed_.reset();
  const std::string interrupted = "recording interrupted: " + options_.target.path + " not written";
  if (error_.empty() && StopSignals::last_signal() != 0) error_ = interrupted;
  if (!error_.empty()) {
    discard();
    error = error_;
    return false;
  }
  switch (options_.target.kind) {
    case RecordKind::png_frames:
      outputs.add(std::move(frame_files_));
      discard();
      return true;
    case RecordKind::wav: {
      const bool done = wav_->finish(outputs, error);
      wav_.reset();
      return done;
    }
    case RecordKind::video:
      break;
  }
  // The video: let ffmpeg finish it and the sound, then put them together.
  close(frame_pipe_);
  frame_pipe_ = -1;
  close(sound_pipe_);
  sound_pipe_ = -1;
  const bool encoded = wait_for(encoder_);
  encoder_ = -1;
  const bool sound_encoded = wait_for(sound_encoder_);
  sound_encoder_ = -1;
  if (!encoded || !sound_encoded) {
    error = StopSignals::last_signal() != 0 ? interrupted
            : encoded                       ? "ffmpeg failed to encode the sound"
                                            : "ffmpeg failed to encode";
    discard();
    return false;
  }
  std::optional<AtomicFile> complete = AtomicFile::create(options_.target.path, error);
  if (!complete) {
    discard();
    return false;
  }
  const bool mp4 = has_extension(options_.target.path, "mp4");
  std::vector<std::string> arguments = {"-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-nostdin",
                                        "-y",
                                        "-i",
                                        video_part_->temporary_path(),
                                        "-i",
                                        sound_part_->temporary_path(),
                                        "-map",
                                        "0:v",
                                        "-map",
                                        "1:a",
                                        "-c",
                                        "copy"};
  if (mp4) {
    // The video's own time base, so that every frame's time stays exact.
    arguments.insert(arguments.end(), {"-video_track_timescale", timescale(), "-movflags",
                                       "+faststart", "-f", "mp4"});
  } else {
    arguments.insert(arguments.end(), {"-f", "matroska"});
  }
  arguments.push_back(complete->temporary_path());
  const std::optional<std::string> ffmpeg = find_program("ffmpeg");
  const pid_t muxer = ffmpeg ? spawn(*ffmpeg, arguments, -1, error) : -1;
  const bool muxed = muxer > 0 && wait_for(muxer);
  discard();
  if (StopSignals::last_signal() != 0) {
    error = interrupted;
    return false;
  }
  if (!muxed) {
    if (error.empty()) error = "ffmpeg failed to put the sound with the video";
    return false;
  }
  // An ffmpeg that said it was done may still have written nothing playable.
  if (!complete->written_straight_into()) {
    if (const std::optional<std::string> problem = video_problem(complete->temporary_path(), mp4)) {
      error =
          "ffmpeg failed to put the sound with the video: " + options_.target.path + " " + *problem;
      return false;
    }
  }
  return outputs.add(std::move(*complete), error);
}
