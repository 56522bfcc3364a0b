// The monitor's look (crt_look.h) for a window that draws with SDL's renderer on the GPU, with
// textures and blend modes and no shader: the sharp picture multiplied by the light image
// (SDL_BLENDMODE_MOD) in a texture of its own, that drawn twice (the second time added), and the
// glow, the frame shrunk and blurred, enlarged and added. What CrtLook draws on the CPU, within
// the rounding of 8-bit blending.
#pragma once

#include <SDL.h>

#include <string>

#include "host/crt_look.h"

class CrtLookTextures {
 public:
  explicit CrtLookTextures(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~CrtLookTextures();
  CrtLookTextures(const CrtLookTextures&) = delete;
  CrtLookTextures& operator=(const CrtLookTextures&) = delete;

  // Draws the picture with the look into `area` of the renderer's target. `sharp` is what the
  // window draws the sharp picture from (`sharp_source` of it, or all of it when null, enlarged
  // into `area` by the texture's own scale mode); `frame` is the 720 x 400 frame's texture, for
  // the glow. The textures' blend modes, colour mods and scale modes are left as they were.
  // False, with `error`, when the renderer cannot (no render targets, or a texture refused).
  bool draw(SDL_Texture* sharp, const SDL_Rect* sharp_source, SDL_Texture* frame,
            const SDL_Rect& area, std::string& error);

 private:
  bool prepare(int width, int height, std::string& error);
  void release();

  SDL_Renderer* renderer_;
  int width_ = 0;
  int height_ = 0;
  SDL_Texture* light_ = nullptr;  // light_image(), drawn over the sharp picture with MOD
  SDL_Texture* lit_ = nullptr;    // the sharp picture times the light
  // The glow: the frame at half and a quarter of its size (each a mean of 2 x 2), then blurred.
  SDL_Texture* half_ = nullptr;
  SDL_Texture* quarter_ = nullptr;
  SDL_Texture* glow_ = nullptr;
};
