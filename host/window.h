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
#include "host/crt_look.h"
#include "host/inspector.h"
#include "host/key_map.h"
#include "host/live_options.h"
#include "host/overlay.h"
#include "host/run_loop.h"
#include "host/sharp_scaler.h"
#include "host/show_script.h"
#include "host/stop_signals.h"
#include "live/live_show.h"
#include "live/seeker.h"
#include "platform/machine.h"

class CrtLookTextures;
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

// What opening the inspector adds to the window's width: the panel beside the picture at the
// picture's height (the picture keeps its size), as far as the usable screen of `room_width`
// allows (the window's frame allowed for); beyond that both shrink to the window.
int inspector_added_width(int width, int height, int room_width);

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
  // With PictureLook::crt the picture is drawn with the monitor's look (crt_look.h), on the CPU
  // or through the renderer's textures.
  static std::unique_ptr<WindowPresenter> open(int width, int height, bool fullscreen,
                                               PictureLook look, std::string& error);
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
  // The window's contents are lost or its size changed: the next present draws, laid out for
  // the size the window has on the screen.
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

  // The part of an output of SDL's size that the window shows: all of it, unless the window on
  // the screen is smaller (a fullscreen toggle that no window manager carried out).
  void clip_to_shown_size(int& width, int& height);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  int shown_width_ = 0;  // the window's size on the screen, when known (0: SDL's is it)
  int shown_height_ = 0;
  SDL_Texture* frame_texture_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  int prescaled_width_ = 0;
  int prescaled_height_ = 0;
  std::vector<uint32_t> argb_;
  bool scales_on_cpu_ = false;
  PictureLook look_ = PictureLook::sharp;
  SharpScaler scaler_;  // for scales_on_cpu_: straight into the window's pixels
  CrtLook crt_look_;    // the same with the monitor's look
  std::unique_ptr<CrtLookTextures> crt_textures_;  // the look on the GPU
  ImageScaler panel_scaler_;                       // the inspector's panel, the same way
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

class Window : public LiveFrontEnd {
 public:
  // Opens the window (and the audio device unless muted). Nothing when there is no display;
  // `error` says why.
  static std::unique_ptr<Window> open(const LiveOptions& options, std::string& error);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() override;

  // Plays the show on `machine` to its end: the pictures, the sound, the keys; then shows the
  // last picture and lets the sound play out. The sound's synthesiser goes on from `sound_from`.
  // With a seeker, the person can step back and jump (the machine is then replaced). With
  // --speaker cone the sound goes through the cone, standing at `cone_from` (a fresh one when
  // none is given).
  void play(Machine& machine, const SpeakerSynth& sound_from = SpeakerSynth(),
            Seeker* seeker = nullptr, const std::optional<SpeakerCone>& cone_from = std::nullopt);
  // The picture the window shows now, drawn again and read back from the renderer (without
  // the paused line and the timeline).
  WindowPresenter::Capture capture_window();
  // What the inspector shows now; null while it is closed.
  const InspectorSnapshot* inspection() const { return shown_inspection_.get(); }

  void draw(LiveShow& show, bool late) override;
  void take_input(LiveShow& show) override;
  void wait_for_input(LiveShow& show) override;

 private:
  Window(const LiveOptions& options, std::unique_ptr<WindowPresenter> presenter);
  void handle_events(LiveShow& show);
  // The frame the show shows, with the paused line and the timeline over it when they show
  // (not in shots).
  void present_shown(WindowPresenter::Capture* capture, bool with_overlay = true);
  // F12: the inspector opens beside the picture (the window grows by the panel) or closes.
  void toggle_inspector(LiveShow& show);
  void key_while_paused(LiveShow& show, int32_t sdl_key, uint16_t sdl_modifiers);
  void mouse(LiveShow& show, int x, int y, bool pressed);
  bool on_timeline(int x, int y) const;
  bool timeline_shows() const;
  // Takes what the show shows now: its frame, the inspector's snapshot, the status line.
  void take_shown(const LiveShow& show);
  void save_window_shot();

  std::unique_ptr<WindowPresenter> presenter_;
  std::unique_ptr<AudioDevice> sound_;
  LiveOptions options_;
  std::shared_ptr<const Frame> shown_;  // the frame in the window now
  int32_t shown_pass_ = -1;
  int32_t position_ = 0;
  bool paused_ = false;
  std::string status_;  // the live show's status line
  bool suppress_text_ = false;
  bool inspector_toggle_asked_ = false;
  int inspector_added_width_ = 0;  // what opening it added to the window's width
  std::shared_ptr<const InspectorSnapshot> shown_inspection_;
  InspectorPanel panel_drawer_;
  std::shared_ptr<const InspectorSnapshot> panel_drawn_from_;  // the snapshot panel_ shows
  const RgbaImage* panel_ = nullptr;
  // A picture to save from the window itself (VGAINTRO_WINDOW_SHOT=P:FILE.png), for checks.
  std::optional<ShotRequest> window_shot_;
  uint64_t timeline_until_ms_ = 0;        // the timeline shows until then (SDL's ticks)
  uint64_t refusal_until_ms_ = 0;         // a refusal while playing shows until then
  std::optional<int32_t> timeline_pass_;  // where a click or a drag on the timeline asks to go
  bool dragging_ = false;
};
