// RGB pictures as the Y'CbCr a video stores, for the recorder's frames drawn here (--look crt):
// BT.709's matrix at the studio range (Y' 16 to 235, Cb and Cr 16 to 240), as ffmpeg's scaler
// makes it for the recorder's other videos. A third of RGB's bytes on the pipe to ffmpeg at
// 4:2:0, and no scaler there. Integer arithmetic, rounded.
#pragma once

#include <cstdint>
#include <vector>

enum class ChromaLayout {
  half,  // 4:2:0: a Cb and a Cr for each 2 x 2 pixels, from their mean colour
  full,  // 4:4:4: a Cb and a Cr for each pixel
};

// `pixels` (width x height 0xAARRGGBB words, the alpha not used; width and height even) as the
// planes Y', Cb, Cr one after the other, into `planes`.
void rgb_to_bt709(const uint32_t* pixels, int width, int height, ChromaLayout chroma,
                  std::vector<uint8_t>& planes);
