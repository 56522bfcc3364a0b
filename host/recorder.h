// The recorder: every frame of the run and its sound, to a file, as fast as it can go.
//
// - FILE.mp4 or FILE.mkv: H.264 video at the machine's exact frame rate (28322000 / 404100 Hz)
//   with AAC sound, through Debian's ffmpeg. Frames go to ffmpeg on a pipe as they are, 720 x 400
//   palette indices with the frame's 16 colours (a third of RGB), and are enlarged there with
//   nearest neighbour to 4:3 (720N x 540N, N = --scale, 2 unless given: 1440 x 1080): High
//   4:2:0, which every player decodes, or with --yuv444 High 4:4:4, where no colour is shared
//   between dot rows. With --look crt the frames are drawn here with the monitor's look at the
//   video's size (crt_look.h) and go to ffmpeg as Y'CbCr (video_yuv.h). --lossless keeps the 720 x
//   400 dots exactly (lossless VP9 in RGB with a 20:27 dot shape, shown at 4:3, which ffmpeg and
//   the browsers decode alike). In an MP4 every frame's time is exact (a time base of 1/283220 s,
//   4041 ticks a frame); Matroska keeps times to the millisecond and the frame duration to the
//   nanosecond. The sound is encoded (AAC) as the show runs by a second ffmpeg into a temporary
//   file beside the target, and put with the video once it is over.
// - FILE%05d.png (%d, or %0Nd for N digits with leading zeros, in the file's name; %% for a %
//   anywhere in the path): every frame as its own 720 x 400 PNG, numbered from 0, each under a
//   temporary name until the recording is complete.
// - FILE.wav: the sound alone, 48 kHz 16-bit mono.
//
// Frame n of the recording is the one composed at the n-th vertical retrace after the recorder
// began watching (at power-on: the machine's n-th; with --fps, output frame k is the newest of
// them due at k / fps s), and the sound is cut to start at frame 0's
// moment, so picture and sound stay in step to the sample. The output is written under a
// temporary name and takes its own only when complete, with the run's other outputs; a
// recording ended by a signal (the show still shuts down through the intro), even during the
// final encode, leaves no file.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "host/crt_look.h"
#include "host/stop_signals.h"
#include "host/wav_writer.h"
#include "platform/machine.h"
#include "platform/speaker_cone.h"
#include "platform/speaker_feed.h"

enum class RecordKind { video, png_frames, wav };

struct RecordTarget {
  RecordKind kind;
  std::string path;
};

// What --record FILE asks for, by the file's name; nullopt with a one-line error if the name
// fits none.
std::optional<RecordTarget> record_target_for(const std::string& path, std::string& error);
// The file name of PNG frame `number` under a pattern with one %d or %0Nd.
std::string png_frame_path(const std::string& pattern, uint64_t number);
// Whether `path` is the name of one of the frames of `pattern`.
bool png_frames_include(const std::string& pattern, const std::string& path);
// Whether `path` can be written (for PNG frames, the names of frames 0 to `frames` - 1), and for
// video that ffmpeg is there; before the show.
bool check_record_target(const RecordTarget& target, uint64_t frames, std::string& error);

// The video's size for --scale N (0: the default, 2).
void record_video_size(int scale, int& width, int& height);

// A video at `fps` frames a second (below the machine's 70.086) shows, as its frame k (at
// k / fps s), the newest of the machine's frames due by then: source_frame_at_rate(k, fps). Of
// `frames` machine frames, frames_at_rate(frames, fps) are shown; fps 0 keeps every frame.
uint64_t source_frame_at_rate(uint64_t k, int fps);
uint64_t frames_at_rate(uint64_t frames, int fps);

enum class VideoEncoding {
  standard,    // 4:3 enlarged, H.264 High 4:2:0: plays everywhere
  chroma_444,  // 4:3 enlarged, H.264 High 4:4:4: every dot keeps its own colour
  lossless,    // 720 x 400 RGB lossless VP9 with 20:27 dots: the machine's frames exactly
};

struct RecorderOptions {
  RecordTarget target;
  int scale = 0;
  VideoEncoding encoding = VideoEncoding::standard;
  int fps = 0;              // 0: the machine's own rate
  SpeakerSynth sound_from;  // where the sound's synthesiser stands when the recording begins
  std::optional<SpeakerCone> cone;        // --speaker cone, as it stands when the recording begins
  PictureLook look = PictureLook::sharp;  // --look crt: drawn here at the video's size
};

// Watches a machine from its construction: the pictures at every retrace and the speaker.
class Recorder : public MachineObserver {
 public:
  // Starts ffmpeg (for video) or opens the temporary file; nothing, with `error`, on failure.
  static std::unique_ptr<Recorder> open(Machine& machine, const RecorderOptions& options,
                                        std::string& error);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // After the program: completes the recording and adds it to `outputs`, which give it its name
  // with the run's others. False, with `error`, when it failed or the run was interrupted (then
  // nothing is left).
  bool finish(OutputSet& outputs, std::string& error);

  void on_frame(const RetraceFrame& frame) override;

  // Frames written so far (PNG frames: the files, numbered from 0).
  uint64_t frames_written() const { return frames_written_; }

 private:
  Recorder(Machine& machine, const RecorderOptions& options);
  bool start_video(std::string& error);
  std::vector<std::string> encoder_arguments(const std::string& output) const;
  bool start_encoder(const std::string& ffmpeg, const std::vector<std::string>& arguments,
                     pid_t& process, int& pipe, std::string& error);
  // Writes all of `data` to an encoder's pipe; on failure says so and closes it (-1).
  void write_to(int& pipe, const uint8_t* data, size_t size);
  std::string rate() const;       // the video's frame rate, as ffmpeg takes it
  std::string timescale() const;  // ticks a second of the video's time base
  void write_video_frame(const Frame& frame);
  void take_sound(uint64_t pit_clock);
  void fail(const std::string& why);
  // The encoders killed and their pipes closed (a stop while writing); discard() reaps them.
  void drop_encoders();
  void discard();

  Machine& machine_;
  RecorderOptions options_;
  std::unique_ptr<SpeakerFeed> feed_;
  std::vector<int16_t> samples_;
  // Sound from before frame 0's moment that is left out.
  uint64_t samples_to_skip_ = 0;
  bool sound_started_ = false;
  uint64_t frames_ = 0;
  std::string error_;
  bool attached_ = true;

  // Video: two ffmpegs reading the frames and the sound on pipes, each into a scratch file
  // beside the target; both are put together into the target's own AtomicFile at the end.
  pid_t encoder_ = -1;
  int frame_pipe_ = -1;
  pid_t sound_encoder_ = -1;  // AAC, as the show runs
  int sound_pipe_ = -1;
  std::optional<AtomicFile> video_part_;
  std::optional<AtomicFile> sound_part_;
  std::array<uint32_t, 256> palette_{};
  // --look crt: the frames drawn with the look at the video's size, and as Y'CbCr.
  std::optional<CrtLook> look_;
  std::vector<uint32_t> look_pixels_;
  std::vector<uint8_t> look_planes_;
  uint64_t frames_written_ = 0;
  // PNG frames, complete under their temporary names: they take their own all together.
  OutputSet frame_files_;
  // WAV.
  std::optional<WavWriter> wav_;
};
