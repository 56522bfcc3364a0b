#include "host/crt_look_sdl.h"

#include <vector>

namespace {

// A texture's blend mode, colour mod and scale mode, put back when this goes.
class TextureState {
 public:
  explicit TextureState(SDL_Texture* texture) : texture_(texture) {
    SDL_GetTextureBlendMode(texture, &blend_);
    SDL_GetTextureColorMod(texture, &r_, &g_, &b_);
    SDL_GetTextureScaleMode(texture, &scale_);
  }
  ~TextureState() {
    SDL_SetTextureBlendMode(texture_, blend_);
    SDL_SetTextureColorMod(texture_, r_, g_, b_);
    SDL_SetTextureScaleMode(texture_, scale_);
  }
  TextureState(const TextureState&) = delete;
  TextureState& operator=(const TextureState&) = delete;

 private:
  SDL_Texture* texture_;
  SDL_BlendMode blend_ = SDL_BLENDMODE_NONE;
  Uint8 r_ = 255, g_ = 255, b_ = 255;
  SDL_ScaleMode scale_ = SDL_ScaleModeNearest;
};

// Draws `texture` with `mode`, its colour scaled by `weight` / 255, `dy` and `dx` pixels off.
void draw_weighted(SDL_Renderer* renderer, SDL_Texture* texture, SDL_BlendMode mode, Uint8 weight,
                   int dx, int dy, int width, int height) {
  SDL_SetTextureBlendMode(texture, mode);
  SDL_SetTextureColorMod(texture, weight, weight, weight);
  const SDL_Rect to{dx, dy, width, height};
  SDL_RenderCopy(renderer, texture, nullptr, &to);
}

// The glow's blur, near CrtLook's: [1 2 1] / 4 across and [1 4 6 4 1] / 16 down, as weights of
// 255 (a wider one loses the faint light to the rounding of each 8-bit step).
constexpr Uint8 across_weights[] = {64, 127, 64};
constexpr Uint8 down_weights[] = {16, 64, 95, 64, 16};
constexpr int glow_columns = frame_width / CrtLight::glow_cell_dots;
constexpr int glow_rows = frame_height / CrtLight::glow_cell_lines;

}  // namespace

CrtLookTextures::~CrtLookTextures() {
  release();
}

void CrtLookTextures::release() {
  for (SDL_Texture** texture : {&light_, &lit_, &half_, &quarter_, &glow_}) {
    if (*texture != nullptr) SDL_DestroyTexture(*texture);
    *texture = nullptr;
  }
  width_ = height_ = 0;
}

bool CrtLookTextures::prepare(int width, int height, std::string& error) {
  if (width == width_ && height == height_ && light_ != nullptr) return true;
  release();
  if (!SDL_RenderTargetSupported(renderer_)) {
    error = "the renderer cannot draw into textures";
    return false;
  }
  const auto target = [&](int w, int h, SDL_ScaleMode scale) {
    SDL_Texture* t =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (t != nullptr) SDL_SetTextureScaleMode(t, scale);
    return t;
  };
  lit_ = target(width, height, SDL_ScaleModeNearest);
  half_ = target(frame_width / 2, frame_height, SDL_ScaleModeLinear);
  quarter_ = target(glow_columns, glow_rows, SDL_ScaleModeLinear);
  glow_ = target(glow_columns, glow_rows, SDL_ScaleModeLinear);
  light_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
  if (lit_ == nullptr || half_ == nullptr || quarter_ == nullptr || glow_ == nullptr ||
      light_ == nullptr) {
    error = std::string("cannot make the look's textures: ") + SDL_GetError();
    release();
    return false;
  }
  const std::vector<uint8_t> image = light_image(crt_light(width, height));
  SDL_UpdateTexture(light_, nullptr, image.data(), width * 4);
  width_ = width;
  height_ = height;
  return true;
}

bool CrtLookTextures::draw(SDL_Texture* sharp, const SDL_Rect* sharp_source, SDL_Texture* frame,
                           const SDL_Rect& area, std::string& error) {
  if (area.w <= 0 || area.h <= 0) return true;  // nothing shown
  if (!prepare(area.w, area.h, error)) return false;
  SDL_Texture* const target = SDL_GetRenderTarget(renderer_);
  const TextureState keep_sharp(sharp);
  const TextureState keep_frame(frame);

  // The sharp picture times the light.
  SDL_SetRenderTarget(renderer_, lit_);
  SDL_SetTextureBlendMode(sharp, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(sharp, 255, 255, 255);
  SDL_RenderCopy(renderer_, sharp, sharp_source, nullptr);
  draw_weighted(renderer_, light_, SDL_BLENDMODE_MOD, 255, 0, 0, area.w, area.h);

  // The glow: the frame shrunk to its cells, each a mean of its dots, then blurred across into
  // glow_ and down back into quarter_.
  SDL_SetRenderTarget(renderer_, half_);
  SDL_SetTextureScaleMode(frame, SDL_ScaleModeLinear);
  draw_weighted(renderer_, frame, SDL_BLENDMODE_NONE, 255, 0, 0, frame_width / 2, frame_height);
  SDL_SetRenderTarget(renderer_, quarter_);
  draw_weighted(renderer_, half_, SDL_BLENDMODE_NONE, 255, 0, 0, glow_columns, glow_rows);
  SDL_SetRenderTarget(renderer_, glow_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  for (int t = 0; t < 3; ++t) {
    draw_weighted(renderer_, quarter_, SDL_BLENDMODE_ADD, across_weights[t], t - 1, 0, glow_columns,
                  glow_rows);
  }
  SDL_SetRenderTarget(renderer_, quarter_);
  SDL_RenderClear(renderer_);
  for (int t = 0; t < 5; ++t) {
    draw_weighted(renderer_, glow_, SDL_BLENDMODE_ADD, down_weights[t], 0, t - 2, glow_columns,
                  glow_rows);
  }

  // Into the window's target: twice the lit picture (the light image holds half of it), and
  // the glow's share of the blurred light.
  SDL_SetRenderTarget(renderer_, target);
  SDL_SetTextureBlendMode(lit_, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(renderer_, lit_, nullptr, &area);
  SDL_SetTextureBlendMode(lit_, SDL_BLENDMODE_ADD);
  SDL_RenderCopy(renderer_, lit_, nullptr, &area);
  SDL_SetTextureBlendMode(quarter_, SDL_BLENDMODE_ADD);
  SDL_SetTextureColorMod(quarter_, CrtLight::glow_strength, CrtLight::glow_strength,
                         CrtLight::glow_strength);
  SDL_RenderCopy(renderer_, quarter_, nullptr, &area);
  return true;
}
