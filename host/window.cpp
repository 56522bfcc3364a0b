#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/crt_look_sdl.h"
#include "host/display_watch.h"
#include "host/key_map.h"
#include "host/overlay.h"
#include "host/png_writer.h"
#include "host/quiet_stderr.h"
#include "host/x11_window_size.h"

namespace {

// The 720 x 400 picture fills a 4:3 screen: shown 720 x 540 at scale 1.
constexpr int shown_width = 720;
constexpr int shown_height = 540;
constexpr int default_width = 1280;
constexpr int default_height = 960;
// Room left on the screen for the window's frame and title.
constexpr int window_frame_allowance = 64;
// The most the frame is enlarged before the linear pass: beyond that no screen needs more.
constexpr int max_prescale = 8;

std::optional<ShotRequest> window_shot_from_environment() {
  const char* value = std::getenv("VGAINTRO_WINDOW_SHOT");
  if (value == nullptr) return std::nullopt;
  const std::string text = value;
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  return ShotRequest{std::atoi(text.substr(0, colon).c_str()), text.substr(colon + 1)};
}

std::optional<Key> named_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_F1:
      return Key::f1;
    case SDLK_F2:
      return Key::f2;
    case SDLK_F3:
      return Key::f3;
    case SDLK_F4:
      return Key::f4;
    case SDLK_F5:
      return Key::f5;
    case SDLK_F6:
      return Key::f6;
    case SDLK_F7:
      return Key::f7;
    case SDLK_F8:
      return Key::f8;
    case SDLK_F9:
      return Key::f9;
    case SDLK_F10:
      return Key::f10;
    case SDLK_F11:
      return Key::f11;
    case SDLK_F12:
      return Key::f12;
    case SDLK_HOME:
      return Key::home;
    case SDLK_UP:
      return Key::up;
    case SDLK_PAGEUP:
      return Key::page_up;
    case SDLK_LEFT:
      return Key::left;
    case SDLK_RIGHT:
      return Key::right;
    case SDLK_END:
      return Key::end;
    case SDLK_DOWN:
      return Key::down;
    case SDLK_PAGEDOWN:
      return Key::page_down;
    case SDLK_INSERT:
      return Key::insert;
    case SDLK_DELETE:
      return Key::del;
    case SDLK_KP_0:
      return Key::keypad_0;
    case SDLK_KP_1:
      return Key::keypad_1;
    case SDLK_KP_2:
      return Key::keypad_2;
    case SDLK_KP_3:
      return Key::keypad_3;
    case SDLK_KP_4:
      return Key::keypad_4;
    case SDLK_KP_5:
      return Key::keypad_5;
    case SDLK_KP_6:
      return Key::keypad_6;
    case SDLK_KP_7:
      return Key::keypad_7;
    case SDLK_KP_8:
      return Key::keypad_8;
    case SDLK_KP_9:
      return Key::keypad_9;
    case SDLK_KP_PERIOD:
      return Key::keypad_period;
    case SDLK_RETURN:
      return Key::enter;
    case SDLK_KP_ENTER:
      return Key::keypad_enter;
    case SDLK_ESCAPE:
      return Key::escape;
    case SDLK_BACKSPACE:
      return Key::backspace;
    case SDLK_TAB:
      return Key::tab;
    default:
      return std::nullopt;
  }
}

bool is_fullscreen_toggle(const SDL_Keysym& key) {
  if (key.sym == SDLK_F11) return true;
  return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

}  // namespace

KeyPress key_press_for(int32_t sdl_key, uint16_t sdl_modifiers) {
  KeyPress press;
  press.shift = (sdl_modifiers & KMOD_SHIFT) != 0;
  press.ctrl = (sdl_modifiers & KMOD_CTRL) != 0;
  press.alt = (sdl_modifiers & KMOD_ALT) != 0;
  press.left_alt = (sdl_modifiers & KMOD_LALT) != 0;
  press.num_lock = (sdl_modifiers & KMOD_NUM) != 0;
  if (const std::optional<Key> key = named_key(sdl_key)) {
    press.key = *key;
  } else if (sdl_key >= 0x20 && sdl_key < 0x7F) {
    // SDL's key code for a printable key is the unshifted character of the layout.
    press.key = Key::printable;
    press.character = static_cast<char>(sdl_key);
  }
  return press;
}

PictureRect picture_rect(int output_width, int output_height) {
  PictureRect r{0, 0, output_width, output_height};
  if (output_width * 3 > output_height * 4) {
    r.width = output_height * 4 / 3;
  } else {
    r.height = output_width * 3 / 4;
  }
  r.x = (output_width - r.width) / 2;
  r.y = (output_height - r.height) / 2;
  return r;
}

PictureAndPanel picture_and_panel_rects(int output_width, int output_height, int panel_width,
                                        int panel_height) {
  // Both share one height h: the picture is 4h/3 wide, the panel h * panel_width / panel_height.
  const auto total_width = [&](int h) { return h * 4 / 3 + h * panel_width / panel_height; };
  int height = output_height;
  if (total_width(height) > output_width) {
    height = output_width * 3 * panel_height / (4 * panel_height + 3 * panel_width);
  }
  PictureAndPanel r{};
  r.picture = {(output_width - total_width(height)) / 2, (output_height - height) / 2,
               height * 4 / 3, height};
  r.panel = {r.picture.x + r.picture.width, r.picture.y, height * panel_width / panel_height,
             height};
  return r;
}

int inspector_added_width(int width, int height, int room_width) {
  const int panel = std::max(
      1, picture_rect(width, height).height * inspector_panel_width / inspector_panel_height);
  return std::clamp(room_width - window_frame_allowance - width, 0, panel);
}

bool initial_window_size(int scale, int screen_width, int screen_height, int& width, int& height) {
  const int room_height = std::min(screen_height - window_frame_allowance,
                                   (screen_width - window_frame_allowance) * 3 / 4);
  if (scale > 0 && shown_height * scale <= room_height) {
    width = shown_width * scale;
    height = shown_height * scale;
    return true;
  }
  height = scale > 0 ? room_height : std::min(default_height, room_height);
  height = std::max(height, shown_height / 2) & ~3;
  width = height * 4 / 3;
  return scale == 0;
}

namespace {
// What is shown of a display variable: printable ASCII as it is, anything else as '?'.
std::string shown_variable(const char* value) {
  std::string shown = value;
  for (char& c : shown) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return shown;
}
}  // namespace

std::string no_display_reason(const std::vector<VideoDriverError>& tried, const char* display,
                              const char* wayland_display) {
  std::string reason = "no display found (";
  for (size_t i = 0; i < tried.size(); ++i) {
    if (i > 0) reason += "; ";
    reason += tried[i].driver + ": " + tried[i].error;
  }
  if (!tried.empty()) reason += "; ";
  const bool has_display = display != nullptr && *display != '\0';
  const bool has_wayland = wayland_display != nullptr && *wayland_display != '\0';
  if (!has_display && !has_wayland) {
    reason += "DISPLAY and WAYLAND_DISPLAY are not set";
  } else {
    if (has_display) reason += "DISPLAY is " + shown_variable(display);
    if (has_display && has_wayland) reason += ", ";
    if (has_wayland) reason += "WAYLAND_DISPLAY is " + shown_variable(wayland_display);
  }
  return reason + ")";
}

namespace {
// Each of SDL's video drivers that would show a window, tried by name for what it says.
std::vector<VideoDriverError> try_each_video_driver() {
  std::vector<VideoDriverError> tried;
  const QuietStandardError quiet;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string driver = SDL_GetVideoDriver(i);
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") continue;
    SDL_ClearError();
    if (SDL_VideoInit(driver.c_str()) == 0) {
      SDL_VideoQuit();
      continue;
    }
    tried.push_back({driver, SDL_GetError()});
  }
  return tried;
}
}  // namespace

// --- the presenter ---

std::unique_ptr<WindowPresenter> WindowPresenter::open(int width, int height, bool fullscreen,
                                                       PictureLook look, std::string& error) {
  std::unique_ptr<WindowPresenter> p(new WindowPresenter());
  p->look_ = look;
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  p->window_ = SDL_CreateWindow("vgaintro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                height, flags);
  if (p->window_ == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(p->window_, shown_width / 4, shown_height / 4);
  // A GPU draws the picture in two passes (nearest neighbour to a whole-number enlargement, then
  // linear to the shown size). Where OpenGL is drawn by the CPU (llvmpipe, as under Xvfb or in
  // a virtual machine), or there is no GPU renderer, the picture is enlarged once on the CPU
  // straight into the window's own pixels instead, which costs a fraction of that.
  if (!p->make_gpu_renderer()) {
    // The window's pixels go to the display as they are (X11 shared memory), not through an
    // OpenGL texture that llvmpipe would draw once more.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(p->window_) == nullptr) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      return nullptr;
    }
    p->scales_on_cpu_ = true;
  }
  p->clear();
  return p;
}

// Makes a renderer that draws on a GPU, with the picture's texture; false where there is none
// (no accelerated renderer, or OpenGL drawn by the CPU).
bool WindowPresenter::make_gpu_renderer() {
  // No vertical sync: the machine's 70 Hz is paced against the clock, not the screen's rate.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  const std::string_view name = info.name != nullptr ? info.name : "";
  bool on_gpu = name != "software";
  if (name.starts_with("opengl")) {
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int gl_renderer = 0x1F01;
    const unsigned char* gl = get_string != nullptr ? get_string(gl_renderer) : nullptr;
    const std::string_view drawn_by = gl != nullptr ? reinterpret_cast<const char*>(gl) : "";
    on_gpu = drawn_by.find("llvmpipe") == std::string_view::npos &&
             drawn_by.find("softpipe") == std::string_view::npos &&
             drawn_by.find("Software Rasterizer") == std::string_view::npos;
  }
  if (on_gpu) {
    frame_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, frame_width, frame_height);
  }
  if (frame_texture_ == nullptr) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return false;
  }
  SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
  argb_.resize(frame_dots);
  return true;
}

void WindowPresenter::clear() {
  if (scales_on_cpu_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window_);
    return;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

WindowPresenter::~WindowPresenter() {
  if (panel_prescaled_ != nullptr) SDL_DestroyTexture(panel_prescaled_);
  if (panel_texture_ != nullptr) SDL_DestroyTexture(panel_texture_);
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (frame_texture_ != nullptr) SDL_DestroyTexture(frame_texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

uint32_t WindowPresenter::window_id() const {
  return SDL_GetWindowID(window_);
}

bool WindowPresenter::ensure_prescaled(int width, int height) {
  // Whole-number enlargement to at least the shown size in each direction.
  const int sx = std::clamp((width + frame_width - 1) / frame_width, 1, max_prescale);
  const int sy = std::clamp((height + frame_height - 1) / frame_height, 1, max_prescale);
  if (prescaled_ != nullptr && prescaled_width_ == sx * frame_width &&
      prescaled_height_ == sy * frame_height) {
    return true;
  }
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  prescaled_ = nullptr;
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 sx * frame_width, sy * frame_height);
  if (prescaled_ == nullptr) return false;
  SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
  prescaled_width_ = sx * frame_width;
  prescaled_height_ = sy * frame_height;
  return true;
}

void WindowPresenter::present(const Frame& frame, Capture* capture, const Inspection* inspection,
                              const Overlay* overlay) {
  if (capture == nullptr && inspection == nullptr && !presented_inspection_ && overlay == nullptr &&
      !presented_overlay_ && presented_valid_ && presented_.pixels == frame.pixels &&
      presented_.palette == frame.palette) {
    return;
  }
  // The layout changes when the panel comes or goes: the window is drawn whole then.
  if (presented_inspection_ != (inspection != nullptr)) presented_valid_ = false;
  if (scales_on_cpu_) {
    present_from_cpu(frame, capture, inspection, overlay);
  } else {
    present_from_gpu(frame, capture, inspection, overlay);
  }
  presented_ = frame;
  presented_valid_ = true;
  presented_inspection_ = inspection != nullptr;
  presented_overlay_ = overlay != nullptr;
}

namespace {
// Where the overlay's images go on the picture `r`, at `scale` dots per image dot.
struct OverlayPlace {
  int x, y;
};
OverlayPlace top_left_place(const PictureRect& r, int scale) {
  return {r.x + 8 * scale, r.y + 8 * scale};
}
OverlayPlace bottom_place(const PictureRect& r, const RgbaImage& image, int scale) {
  return {r.x, r.y + r.height - image.height * scale};
}

// `image` over the surface's pixels from (x, y), each dot a scale x scale block, blended by its
// alpha, clipped to the surface.
void blend_on_surface(const RgbaImage& image, int x, int y, int scale, SDL_Surface& surface) {
  const SDL_PixelFormat& f = *surface.format;
  if (f.BytesPerPixel != 4) return;
  const int pitch = surface.pitch / 4;
  uint32_t* pixels = static_cast<uint32_t*>(surface.pixels);
  const int x0 = std::max(x, 0), x1 = std::min(x + image.width * scale, surface.w);
  const int y0 = std::max(y, 0), y1 = std::min(y + image.height * scale, surface.h);
  for (int row = y0; row < y1; ++row) {
    const uint8_t* line =
        &image.rgba[static_cast<size_t>((row - y) / scale) * static_cast<size_t>(image.width) * 4];
    uint32_t* out = pixels + static_cast<ptrdiff_t>(row) * pitch;
    for (int column = x0; column < x1; ++column) {
      const uint8_t* dot = line + static_cast<size_t>((column - x) / scale) * 4;
      const uint32_t a = dot[3];
      if (a == 0) continue;
      const uint32_t old = out[column];
      const auto mix = [&](uint8_t value, int shift) {
        const uint32_t under = (old >> shift) & 0xFF;
        return ((value * a + under * (255 - a) + 127) / 255) << shift;
      };
      out[column] =
          mix(dot[0], f.Rshift) | mix(dot[1], f.Gshift) | mix(dot[2], f.Bshift) | (old & f.Amask);
    }
  }
}

PictureAndPanel layout_for(int output_width, int output_height,
                           const WindowPresenter::Inspection* inspection) {
  if (inspection == nullptr || inspection->panel == nullptr) {
    return PictureAndPanel{picture_rect(output_width, output_height), {}};
  }
  return picture_and_panel_rects(output_width, output_height, inspection->panel->width,
                                 inspection->panel->height);
}
}  // namespace

void WindowPresenter::present_from_gpu(const Frame& frame, Capture* capture,
                                       const Inspection* inspection, const Overlay* overlay) {
  int output_width = 0;
  int output_height = 0;
  SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
  int width = output_width;
  int height = output_height;
  clip_to_shown_size(width, height);
  const PictureAndPanel rects = layout_for(width, height, inspection);
  const PictureRect& r = rects.picture;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  picture_shown_ = r;
  draw_on_gpu(frame, SDL_Rect{r.x, r.y, r.width, r.height});
  if (inspection != nullptr) draw_inspection(*inspection, rects);
  if (overlay != nullptr) {
    const int scale = overlay_scale(r.height);
    if (overlay->top_left != nullptr) {
      const OverlayPlace at = top_left_place(r, scale);
      draw_overlay_image_on_gpu(*overlay->top_left, at.x, at.y, scale);
    }
    if (overlay->bottom != nullptr) {
      const OverlayPlace at = bottom_place(r, *overlay->bottom, scale);
      draw_overlay_image_on_gpu(*overlay->bottom, at.x, at.y, scale);
    }
  }
  if (capture != nullptr) {
    capture->width = output_width;
    capture->height = output_height;
    capture->rgb.resize(static_cast<size_t>(output_width) * static_cast<size_t>(output_height) * 3);
    capture->read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24,
                                         capture->rgb.data(), output_width * 3) == 0;
  }
  SDL_RenderPresent(renderer_);
}

void WindowPresenter::clip_to_shown_size(int& width, int& height) {
  if (!presented_valid_) {
    // Asked of the X server after a change: SDL takes a fullscreen toggle as done at once, and
    // without a window manager to carry it out the window keeps its size.
    shown_width_ = 0;
    shown_height_ = 0;
    x11_window_size(window_, shown_width_, shown_height_);
  }
  if (shown_width_ > 0) width = std::min(width, shown_width_);
  if (shown_height_ > 0) height = std::min(height, shown_height_);
}

void WindowPresenter::present_from_cpu(const Frame& frame, Capture* capture,
                                       const Inspection* inspection, const Overlay* overlay) {
  // Asked anew each time: a resize makes a new surface.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  int width = surface->w;
  int height = surface->h;
  clip_to_shown_size(width, height);
  const PictureAndPanel rects = layout_for(width, height, inspection);
  const PictureRect& r = rects.picture;
  if (!presented_valid_) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (r.width > 0 && r.height > 0 && surface->format->BytesPerPixel == 4) {
    const int pitch = surface->pitch / 4;
    uint32_t* pixels =
        static_cast<uint32_t*>(surface->pixels) + static_cast<ptrdiff_t>(r.y) * pitch + r.x;
    const SDL_PixelFormat& f = *surface->format;
    const PixelLayout layout{f.Rshift, f.Gshift, f.Bshift, f.Amask};
    if (look_ == PictureLook::crt) {
      if (crt_look_.width() != r.width || crt_look_.height() != r.height) {
        crt_look_.resize(r.width, r.height);
      }
      crt_look_.draw(frame, pixels, pitch, layout);
    } else {
      scaler_.resize(r.width, r.height, max_prescale);
      scaler_.scale(frame, pixels, pitch, layout);
    }
    if (inspection != nullptr) draw_inspection_on_cpu(*inspection, rects, *surface);
  }
  picture_shown_ = r;
  if (overlay != nullptr) {
    const int scale = overlay_scale(r.height);
    if (overlay->top_left != nullptr) {
      const OverlayPlace at = top_left_place(r, scale);
      blend_on_surface(*overlay->top_left, at.x, at.y, scale, *surface);
    }
    if (overlay->bottom != nullptr) {
      const OverlayPlace at = bottom_place(r, *overlay->bottom, scale);
      blend_on_surface(*overlay->bottom, at.x, at.y, scale, *surface);
    }
  }
  if (capture != nullptr) {
    capture->width = surface->w;
    capture->height = surface->h;
    capture->rgb.resize(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h) * 3);
    capture->read = SDL_ConvertPixels(surface->w, surface->h, surface->format->format,
                                      surface->pixels, surface->pitch, SDL_PIXELFORMAT_RGB24,
                                      capture->rgb.data(), surface->w * 3) == 0;
  }
  SDL_UpdateWindowSurface(window_);
}

// The inspection as draw_inspection gives it, into the window's own pixels: the split marker,
// and the panel enlarged the same sharp way as the picture.
void WindowPresenter::draw_inspection_on_cpu(const Inspection& inspection,
                                             const PictureAndPanel& rects, SDL_Surface& surface) {
  const PictureRect& r = rects.picture;
  if (inspection.split_line) {
    const Rgb c = split_marker_colour;
    const SDL_Rect line{r.x, r.y + *inspection.split_line * r.height / frame_height, r.width,
                        std::max(1, r.height / (2 * frame_height))};
    SDL_FillRect(&surface, &line, SDL_MapRGB(surface.format, c.r, c.g, c.b));
  }
  const RgbaImage* panel = inspection.panel;
  const PictureRect& p = rects.panel;
  if (panel == nullptr || p.width <= 0 || p.height <= 0 || p.x + p.width > surface.w ||
      p.y + p.height > surface.h) {
    return;
  }
  const int pitch = surface.pitch / 4;
  uint32_t* pixels =
      static_cast<uint32_t*>(surface.pixels) + static_cast<ptrdiff_t>(p.y) * pitch + p.x;
  const SDL_PixelFormat& f = *surface.format;
  panel_scaler_.scale(panel->rgba.data(), panel->width, panel->height, pixels, pitch, p.width,
                      p.height, max_prescale, {f.Rshift, f.Gshift, f.Bshift, f.Amask},
                      !presented_valid_ || !presented_inspection_);
}

void WindowPresenter::draw_on_gpu(const Frame& frame, const SDL_Rect& target) {
  frame_to_pixels(frame, argb_.data(), PixelLayout{});
  SDL_UpdateTexture(frame_texture_, nullptr, argb_.data(), frame_width * 4);
  SDL_Texture* prescaled = ensure_prescaled(target.w, target.h) ? prescaled_ : nullptr;
  if (look_ == PictureLook::crt && prescaled != nullptr) {
    // The sharp picture's first pass, then the look over it into the target; where the renderer
    // cannot, the picture is shown sharp.
    SDL_SetRenderTarget(renderer_, prescaled);
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    if (!crt_textures_) crt_textures_ = std::make_unique<CrtLookTextures>(renderer_);
    std::string error;
    if (crt_textures_->draw(prescaled, nullptr, frame_texture_, target, error)) return;
    std::fprintf(stderr, "vgaintro: the monitor's look cannot be drawn here (%s): sharp instead\n",
                 error.c_str());
    look_ = PictureLook::sharp;
  }
  copy_sharp(frame_texture_, prescaled, target);
}

void WindowPresenter::copy_sharp(SDL_Texture* source, SDL_Texture* prescaled,
                                 const SDL_Rect& target) {
  if (prescaled == nullptr) {
    // No render targets: nearest neighbour all the way, still without blur.
    SDL_RenderCopy(renderer_, source, nullptr, &target);
    return;
  }
  SDL_SetRenderTarget(renderer_, prescaled);
  SDL_RenderCopy(renderer_, source, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderCopy(renderer_, prescaled, nullptr, &target);
}

void WindowPresenter::draw_inspection(const Inspection& inspection, const PictureAndPanel& rects) {
  const PictureRect& r = rects.picture;
  if (inspection.split_line) {
    const Rgb c = split_marker_colour;
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    const SDL_Rect line{r.x, r.y + *inspection.split_line * r.height / frame_height, r.width,
                        std::max(1, r.height / (2 * frame_height))};
    SDL_RenderFillRect(renderer_, &line);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  }
  const RgbaImage* panel = inspection.panel;
  if (panel == nullptr) return;
  if (panel_texture_ == nullptr) {
    panel_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                       SDL_TEXTUREACCESS_STREAMING, panel->width, panel->height);
    if (panel_texture_ == nullptr) return;
    SDL_SetTextureScaleMode(panel_texture_, SDL_ScaleModeNearest);
  }
  SDL_UpdateTexture(panel_texture_, nullptr, panel->rgba.data(), panel->width * 4);
  const SDL_Rect target{rects.panel.x, rects.panel.y, rects.panel.width, rects.panel.height};
  // Sharp as the picture: whole-number enlargement, then one linear step to the size.
  const int prescale =
      std::clamp((rects.panel.height + panel->height - 1) / panel->height, 1, max_prescale);
  if (prescale != panel_prescale_ && SDL_RenderTargetSupported(renderer_)) {
    if (panel_prescaled_ != nullptr) SDL_DestroyTexture(panel_prescaled_);
    panel_prescaled_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                          panel->width * prescale, panel->height * prescale);
    if (panel_prescaled_ != nullptr) SDL_SetTextureScaleMode(panel_prescaled_, SDL_ScaleModeLinear);
    panel_prescale_ = prescale;
  }
  copy_sharp(panel_texture_, panel_prescaled_, target);
}

void WindowPresenter::draw_overlay_image_on_gpu(const RgbaImage& image, int x, int y, int scale) {
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STATIC, image.width, image.height);
  if (texture == nullptr) return;
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_UpdateTexture(texture, nullptr, image.rgba.data(), image.width * 4);
  const SDL_Rect target{x, y, image.width * scale, image.height * scale};
  SDL_RenderCopy(renderer_, texture, nullptr, &target);
  SDL_DestroyTexture(texture);
}

void WindowPresenter::toggle_fullscreen() {
  invalidate();
  const bool is_fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, is_fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// --- the window ---

std::unique_ptr<Window> Window::open(const LiveOptions& options, std::string& error) {
  // The program catches SIGINT and SIGTERM itself, to end the show through the intro.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  watch_x_display();
  bool initialised = false;
  {
    const QuietStandardError quiet;
    initialised = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  // SDL falls back to drawing into memory when nothing else works: that is no display, unless
  // the person asked for that driver by name.
  const char* driver = initialised ? SDL_GetCurrentVideoDriver() : nullptr;
  const bool in_memory =
      driver != nullptr &&
      (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") &&
      std::getenv("SDL_VIDEODRIVER") == nullptr;
  if (!initialised || in_memory || SDL_GetNumVideoDisplays() < 1) {
    const std::string sdl_error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::vector<VideoDriverError> tried = try_each_video_driver();
    if (tried.empty() && !in_memory) tried.push_back({"SDL", sdl_error});
    error = no_display_reason(tried, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    return nullptr;
  }
  SDL_Rect usable{0, 0, default_width + window_frame_allowance,
                  default_height + window_frame_allowance};
  SDL_GetDisplayUsableBounds(0, &usable);
  int width = 0;
  int height = 0;
  if (!initial_window_size(options.scale, usable.w, usable.h, width, height)) {
    std::fprintf(stderr,
                 "vgaintro: --scale %d (%d x %d) does not fit the usable screen (%d x %d) with the "
                 "window's title bar: "
                 "the window is %d x %d\n",
                 options.scale, shown_width * options.scale, shown_height * options.scale, usable.w,
                 usable.h, width, height);
  }
  std::unique_ptr<WindowPresenter> presenter =
      WindowPresenter::open(width, height, options.fullscreen, options.look, error);
  if (!presenter) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return std::unique_ptr<Window>(new Window(options, std::move(presenter)));
}

Window::Window(const LiveOptions& options, std::unique_ptr<WindowPresenter> presenter)
    : presenter_(std::move(presenter)),
      sound_(AudioDevice::open_for_show(options.mute)),
      options_(options),
      window_shot_(window_shot_from_environment()) {
  SDL_StartTextInput();
}

Window::~Window() {
  presenter_.reset();
  sound_.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::play(Machine& machine, const SpeakerSynth& sound_from, Seeker* seeker,
                  const std::optional<SpeakerCone>& cone_from) {
  LiveShowOptions show_options = options_.show_options(cone_from);
  show_options.pictures = true;
  LiveShow show(machine, sound_from, seeker, sound_.get(), std::move(show_options));
  if (inspector_added_width_ > 0) show.set_inspecting(true);
  play_live(*this, show);
  // The last picture stays, with the panel it had.
  take_shown(show);
  present_shown(nullptr);
}

void Window::take_shown(const LiveShow& show) {
  if (const ShownFrame* frame = show.shown()) {
    shown_ = frame->picture;
    shown_pass_ = frame->pass;
    shown_inspection_ = frame->inspection;
  }
  position_ = show.state().position;
  paused_ = show.state().mode == LiveMode::paused;
  const std::string status = show.status_line();
  // While the show plays, a refused jump is said for as long as the timeline shows.
  if (!paused_ && status != status_ && !status.empty()) {
    refusal_until_ms_ = std::max(timeline_until_ms_, SDL_GetTicks64() + 2000);
  }
  status_ = status;
  if (shown_inspection_ && shown_inspection_ != panel_drawn_from_) {
    panel_ = &panel_drawer_.draw(*shown_inspection_);
    panel_drawn_from_ = shown_inspection_;
  }
}

void Window::draw(LiveShow& show, bool late) {
  take_shown(show);
  const bool shot_now = window_shot_ && window_shot_->pass == shown_pass_;
  if (late && !shot_now) return;
  present_shown(nullptr);
  if (shot_now) save_window_shot();
}

void Window::save_window_shot() {
  // A shot is the picture alone, without what the host draws over it.
  WindowPresenter::Capture capture;
  present_shown(&capture, false);
  present_shown(nullptr);
  std::string error = "the renderer cannot be read";
  if (!capture.read ||
      !write_rgb_png(window_shot_->path, capture.width, capture.height, capture.rgb, error)) {
    std::fprintf(stderr, "vgaintro: the window's picture could not be saved: %s\n", error.c_str());
  }
  window_shot_.reset();
}

bool Window::timeline_shows() const {
  return SDL_GetTicks64() < timeline_until_ms_;
}

void Window::present_shown(WindowPresenter::Capture* capture, bool with_overlay) {
  if (!shown_) return;
  RgbaImage line;
  RgbaImage timeline;
  WindowPresenter::Overlay overlay;
  const bool status_shows = paused_ || SDL_GetTicks64() < refusal_until_ms_;
  if (with_overlay && status_shows && !status_.empty()) {
    line = draw_line(status_);
    overlay.top_left = &line;
  }
  if (with_overlay && timeline_shows()) {
    const PictureRect r = presenter_->picture_shown();
    timeline = draw_timeline(r.width / overlay_scale(r.height), options_.show, position_);
    overlay.bottom = &timeline;
  }
  const bool overlaid = overlay.top_left != nullptr || overlay.bottom != nullptr;
  if (!shown_inspection_) {
    presenter_->present(*shown_, capture, nullptr, overlaid ? &overlay : nullptr);
    return;
  }
  const WindowPresenter::Inspection inspection{panel_,
                                               split_marker_line(shown_inspection_->display)};
  presenter_->present(*shown_, capture, &inspection, overlaid ? &overlay : nullptr);
}

WindowPresenter::Capture Window::capture_window() {
  WindowPresenter::Capture capture;
  present_shown(&capture, false);
  present_shown(nullptr);
  return capture;
}

void Window::toggle_inspector(LiveShow& show) {
  inspector_toggle_asked_ = false;
  const bool fullscreen =
      (SDL_GetWindowFlags(presenter_->sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(presenter_->sdl_window(), &width, &height);
  if (show.inspecting()) {
    show.set_inspecting(false);
    if (!fullscreen) {
      SDL_SetWindowSize(presenter_->sdl_window(), width - inspector_added_width_, height);
    }
    inspector_added_width_ = 0;
  } else {
    show.set_inspecting(true);
    // The picture keeps its size: the window grows by the panel at the picture's height, as far
    // as the screen has room, and moves left where it would stick out at the right.
    SDL_Window* window = presenter_->sdl_window();
    SDL_Rect usable{0, 0, width, height};
    SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &usable);
    inspector_added_width_ = fullscreen ? 0 : inspector_added_width(width, height, usable.w);
    if (!fullscreen) {
      int x = 0;
      int y = 0;
      SDL_GetWindowPosition(window, &x, &y);
      const int right = usable.x + usable.w - window_frame_allowance / 2;
      SDL_SetWindowSize(window, width + inspector_added_width_, height);
      if (x + width + inspector_added_width_ > right) {
        SDL_SetWindowPosition(window, std::max(usable.x, right - width - inspector_added_width_),
                              y);
      }
    }
  }
  take_shown(show);
  present_shown(nullptr);
}

void Window::handle_events(LiveShow& show) {
  SDL_Event event;
  std::vector<uint8_t> typed;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        StopSignals::request();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) StopSignals::request();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          presenter_->invalidate();
        }
        break;
      case SDL_MOUSEMOTION:
        timeline_until_ms_ = SDL_GetTicks64() + 2000;
        mouse(show, event.motion.x, event.motion.y, (event.motion.state & SDL_BUTTON_LMASK) != 0);
        break;
      case SDL_MOUSEBUTTONDOWN:
        timeline_until_ms_ = SDL_GetTicks64() + 2000;
        if (event.button.button == SDL_BUTTON_LEFT) {
          dragging_ = on_timeline(event.button.x, event.button.y);
          mouse(show, event.button.x, event.button.y, true);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) dragging_ = false;
        break;
      case SDL_KEYDOWN: {
        if (event.key.keysym.sym == SDLK_PAUSE) {
          // As on the PC: Pause halts, and while halted it resumes.
          if (event.key.repeat == 0) show.apply({Move::Kind::pause_or_resume});
          suppress_text_ = true;
          break;
        }
        if (event.key.keysym.sym == SDLK_F12) {
          if (event.key.repeat == 0) inspector_toggle_asked_ = !inspector_toggle_asked_;
          suppress_text_ = true;
          break;
        }
        if (is_fullscreen_toggle(event.key.keysym)) {
          if (event.key.repeat == 0) presenter_->toggle_fullscreen();
          suppress_text_ = true;
          break;
        }
        if (show.state().mode == LiveMode::paused) {
          key_while_paused(show, event.key.keysym.sym, event.key.keysym.mod);
          suppress_text_ = true;
          break;
        }
        const DosKeys keys =
            dos_keys_for_key(key_press_for(event.key.keysym.sym, event.key.keysym.mod));
        // A key that gave its character here gives no text input as well.
        suppress_text_ = !keys.empty();
        typed.insert(typed.end(), keys.begin(), keys.end());
        break;
      }
      case SDL_TEXTINPUT: {
        if (suppress_text_ || show.state().mode == LiveMode::paused) {
          suppress_text_ = false;
          break;
        }
        const DosKeys keys = dos_keys_for_text(event.text.text);
        typed.insert(typed.end(), keys.begin(), keys.end());
        break;
      }
      default:
        break;
    }
  }
  show.type(typed);
  // A drag asks for one move at a time: the latest place.
  if (timeline_pass_) show.apply({Move::Kind::go_to, *timeline_pass_});
  timeline_pass_.reset();
  if (inspector_toggle_asked_) toggle_inspector(show);
}

void Window::key_while_paused(LiveShow& show, int32_t sdl_key, uint16_t sdl_modifiers) {
  // One second of the show with Shift.
  const int32_t stride = (sdl_modifiers & KMOD_SHIFT) != 0 ? passes_per_second : 1;
  switch (sdl_key) {
    case SDLK_RIGHT:
    case SDLK_PERIOD:
      show.apply({Move::Kind::step, stride});
      break;
    case SDLK_LEFT:
    case SDLK_COMMA:
      show.apply({Move::Kind::step, -stride});
      break;
    case SDLK_HOME:
      show.apply({Move::Kind::go_to, 0});
      break;
    case SDLK_END:
      show.apply({Move::Kind::go_to, show.show().last_pass});
      break;
    case SDLK_SPACE:
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      show.apply({Move::Kind::resume});
      break;
    case SDLK_c:
      // Ctrl+C stops the show, paused or not, as in a terminal.
      if ((sdl_modifiers & KMOD_CTRL) != 0) StopSignals::request();
      break;
    default:
      break;  // the host's while paused: the program never sees it
  }
}

bool Window::on_timeline(int x, int y) const {
  if (!timeline_shows() && !dragging_) return false;
  const PictureRect r = presenter_->picture_shown();
  const int top = r.y + r.height - timeline_height * overlay_scale(r.height);
  return x >= r.x && x < r.x + r.width && y >= top && y < r.y + r.height;
}

void Window::mouse(LiveShow& show, int x, int y, bool pressed) {
  if (!pressed || !dragging_ || !on_timeline(x, y)) return;
  const PictureRect r = presenter_->picture_shown();
  const int scale = overlay_scale(r.height);
  timeline_pass_ = timeline_pass_at((x - r.x) / scale, r.width / scale, show.show());
}

void Window::take_input(LiveShow& show) {
  const uint64_t breaks = show.time_breaks();
  const LiveState before = show.state();
  handle_events(show);
  // A move or a pause shows its picture and line at once.
  if (show.time_breaks() != breaks || show.state() != before) draw(show, false);
}

void Window::wait_for_input(LiveShow& show) {
  SDL_WaitEventTimeout(nullptr, show.state().mode == LiveMode::paused ? 50 : 20);
  take_input(show);
  // The timeline and the refusal come and go with time while nothing else moves.
  if (show.state().mode == LiveMode::paused) present_shown(nullptr);
}
