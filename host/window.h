// The window: the 720 x 400 picture at 4:3 with the speaker's sound, in real time.
//
// The picture is scaled without blur: the frame is enlarged by whole numbers with nearest
// neighbour to at least the output size, then brought to the output size with linear filtering
// (sharp bilinear), so every dot stays a crisp block and no line is lost or doubled unevenly.
// Black bars keep the 4:3 shape in any window shape. Alt+Enter and F11 toggle fullscreen.
//
// Keys a DOS keyboard delivers as characters go into the machine's keyboard between two frames,
// and the next console status check sees them; closing the window, SIGINT and SIGTERM press a
// key too, so the intro's own shut-down always runs. The picture waits for the sound: each frame
// is shown when its moment is heard from the audio device, about 80 ms after the machine made it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/audio_out.h"
#include "host/inspector.h"
#include "host/key_map.h"
#include "host/live_options.h"
#include "host/overlay.h"
#include "host/run_loop.h"
#include "host/seeker.h"
#include "host/sharp_scaler.h"
#include "host/show_script.h"
#include "host/stop_signals.h"
#include "platform/machine.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_Surface;

// The largest 4:3 rectangle centred in an output of the given size.
struct PictureRect {
  int x, y, width, height;
  bool operator==(const PictureRect&) const = default;
};
PictureRect picture_rect(int output_width, int output_height);

// With the inspector open: the picture at 4:3 and the panel (of the given size, scaled alike)
// to its right, together as large as the output allows, centred.
struct PictureAndPanel {
  PictureRect picture, panel;
};
PictureAndPanel picture_and_panel_rects(int output_width, int output_height, int panel_width,
                                        int panel_height);

// The window's first size: 720N x 540N for --scale N, else the largest 4:3 size up to
// 1280 x 960 that fits the usable screen. A scale too large for the screen is brought down to
// the largest 4:3 size that fits it, and then the result is false.
bool initial_window_size(int scale, int screen_width, int screen_height, int& width, int& height);

// Why there is no display, in SDL's words: each video driver it tried and what it said, and the
// display variables as they are set (or that neither is).
struct VideoDriverError {
  std::string driver;
  std::string error;
};
std::string no_display_reason(const std::vector<VideoDriverError>& tried, const char* display,
                              const char* wayland_display);

// The SDL window, its renderer and the scaling. Needs SDL's video initialised.
class WindowPresenter {
 public:
  static std::unique_ptr<WindowPresenter> open(int width, int height, bool fullscreen,
                                               std::string& error);
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // Draws the frame and shows it; with `capture`, also reads back what was drawn (the whole
  // output as RGB rows), before it is shown: after that the drawing buffer is undefined.
  struct Capture {
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
    bool read = false;
  };
  // What the inspector adds: its panel beside the picture and a thin line on the picture at
  // the first line of the split's lower region.
  struct Inspection {
    const RgbaImage* panel = nullptr;
    std::optional<int> split_line;
  };
  // What the host draws over the picture (overlay.h): the paused line at its top left, the
  // timeline along its bottom, each at overlay_scale of the picture's height.
  struct Overlay {
    const RgbaImage* top_left = nullptr;
    const RgbaImage* bottom = nullptr;
  };
  // A frame equal to the one shown last, with no inspection or overlay then or now, is not
  // drawn again, unless the window needs it (invalidate) or a capture is asked for.
  void present(const Frame& frame, Capture* capture = nullptr,
               const Inspection* inspection = nullptr, const Overlay* overlay = nullptr);
  // Where the picture was drawn last, in the window's pixels.
  PictureRect picture_shown() const { return picture_shown_; }
  // The window's contents are lost or its size changed: the next present draws.
  void invalidate() { presented_valid_ = false; }
  void toggle_fullscreen();
  uint32_t window_id() const;
  SDL_Window* sdl_window() const { return window_; }
  // Whether the picture is enlarged on the CPU straight into the window's pixels (where OpenGL
  // would be drawn by the CPU anyway), or by the GPU in two passes.
  bool scales_on_cpu() const { return scales_on_cpu_; }

 private:
  WindowPresenter() = default;
  bool make_gpu_renderer();
  void clear();
  void present_from_gpu(const Frame& frame, Capture* capture, const Inspection* inspection,
                        const Overlay* overlay);
  void present_from_cpu(const Frame& frame, Capture* capture, const Inspection* inspection,
                        const Overlay* overlay);
  void draw_overlay_image_on_gpu(const RgbaImage& image, int x, int y, int scale);
  bool ensure_prescaled(int width, int height);
  void draw_on_gpu(const Frame& frame, const SDL_Rect& target);
  // `source` enlarged by whole numbers into `prescaled`, then to `target` with linear filtering
  // (nearest neighbour all the way when there is no `prescaled`).
  void copy_sharp(SDL_Texture* source, SDL_Texture* prescaled, const SDL_Rect& target);
  void draw_inspection(const Inspection& inspection, const PictureAndPanel& rects);
  void draw_inspection_on_cpu(const Inspection& inspection, const PictureAndPanel& rects,
                              SDL_Surface& surface);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_texture_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  int prescaled_width_ = 0;
  int prescaled_height_ = 0;
  std::vector<uint32_t> argb_;
  bool scales_on_cpu_ = false;
  SharpScaler scaler_;  // for scales_on_cpu_: straight into the window's pixels
  Frame presented_;
  bool presented_valid_ = false;
  bool presented_inspection_ = false;
  bool presented_overlay_ = false;
  PictureRect picture_shown_{};
  SDL_Texture* panel_texture_ = nullptr;
  SDL_Texture* panel_prescaled_ = nullptr;
  int panel_prescale_ = 0;
};

// A key as SDL reports it (its key code and SDL_Keymod bits), in the key map's terms.
KeyPress key_press_for(int32_t sdl_key, uint16_t sdl_modifiers);

class Window : public MachineObserver, public LiveFrontEnd {
 public:
  // Opens the window (and the audio device unless muted). Nothing when there is no display;
  // `error` says why.
  static std::unique_ptr<Window> open(const LiveOptions& options, std::string& error);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  // Plays the show on `machine` to its end: the pictures, the sound, the keys; then shows the
  // last picture and lets the sound play out. The sound's synthesiser goes on from `sound_from`.
  // With a seeker, the person can step back and jump (the machine is then replaced).
  void play(Machine& machine, const SpeakerSynth& sound_from = SpeakerSynth(),
            Seeker* seeker = nullptr);
  // The picture the window shows now, drawn again and read back from the renderer (without
  // the paused line and the timeline).
  WindowPresenter::Capture capture_window();
  // What the inspector shows now; null while it is closed.
  const InspectorSnapshot* inspection() const { return shown_inspection_.get(); }

  void on_frame(const RetraceFrame& frame) override;
  void on_status_check(Machine& machine) override;
  void present(MachineTime due, std::chrono::nanoseconds lag) override;
  void take_input(Machine& machine) override;
  void wait_for_input(Machine& machine) override;
  Machine& machine() override { return *machine_; }
  bool hold() override;

 private:
  // What the host's keys and the timeline ask for.
  struct Move {
    enum Kind : uint8_t { by, to, resume } kind;
    int32_t passes;  // by: how many (back when negative); to: the pass
  };
  Window(const LiveOptions& options, std::unique_ptr<WindowPresenter> presenter);
  void handle_events();
  void show(const Frame& frame, int32_t pass,
            std::unique_ptr<const InspectorSnapshot> inspection = nullptr);
  // With the paused line and the timeline over the picture when they show (not in shots).
  void present_shown(WindowPresenter::Capture* capture, bool with_overlay = true);
  // F12: the inspector opens beside the picture (the window grows by the panel) or closes.
  void toggle_inspector(Machine& machine);
  void key_while_paused(int32_t sdl_key, uint16_t sdl_modifiers);
  void mouse(int x, int y, bool pressed);
  bool on_timeline(int x, int y) const;
  // Where the show stands: the pass whose status check comes next after the picture shown.
  int32_t position() const { return std::max(shown_pass_ + 1, 0); }
  void make_move(const Move& move);
  void step_on(int32_t target);
  // A fresh machine at the status check that begins `pass`, replayed unseen and unheard, and
  // the picture after pass - 1 shown.
  void seek(int32_t pass);
  void watch(Machine& machine);
  void unwatch();
  // Play goes on: after a seek the sound's state is made by one more replay, with the speaker.
  void play_on(bool keep_refusal = false);

  struct Shown {
    Frame frame;
    int32_t pass;                                         // the pass whose drawing the frame shows
    std::unique_ptr<const InspectorSnapshot> inspection;  // while the inspector is open
  };

  std::unique_ptr<WindowPresenter> presenter_;
  LiveSound sound_;
  DelayedFrames<Shown> delayed_;
  Frame shown_;  // the frame in the window now
  std::vector<uint8_t> pending_keys_;
  bool suppress_text_ = false;
  int32_t pass_ = -1;  // the pass whose status check came last
  std::vector<InspectorScene> scenes_;
  bool inspector_open_ = false;
  std::unique_ptr<Inspector> inspector_;  // while open and the show runs
  bool inspector_toggle_asked_ = false;
  int inspector_added_width_ = 0;  // what opening it added to the window's width
  std::unique_ptr<const InspectorSnapshot> shown_inspection_;
  RgbaImage panel_;
  // A picture to save from the window itself (VGAINTRO_WINDOW_SHOT=P:FILE.png), for checks.
  std::optional<ShotRequest> window_shot_;
  Machine* machine_ = nullptr;
  Seeker* seeker_ = nullptr;
  ShowLength show_length_;
  int32_t shown_pass_ = -1;
  bool pause_asked_ = false;
  bool paused_ = false;
  bool moved_ = false;   // stepped or sought since the pause
  bool sought_ = false;  // on a machine replayed unheard since the pause
  std::string refused_;
  std::vector<Move> moves_;
  uint64_t timeline_until_ms_ = 0;  // the timeline shows until then (SDL's ticks)
  bool dragging_ = false;
};
