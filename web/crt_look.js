// The monitor's look (--look crt, #look=crt) for the page's canvas: what host/crt_look.h draws
// in the window, with a canvas's composite operations. The sharp picture is multiplied by the
// light image (the scan lines, the aperture grille, the rounded corners and the gain, halved) in
// a canvas of its own, that is drawn twice (the second time added), and the glow, the frame
// shrunk and blurred, is enlarged and added. The light image is the window's byte for byte (a
// test holds the two equal), from the same parameters, worked out in the same order. A classic
// script, as the page's own: it defines vgaintroCrtLook.
'use strict';

const vgaintroCrtLook = (() => {
  const FRAME_WIDTH = 720;
  const FRAME_HEIGHT = 400;
  // As host/crt_look.cpp and host/crt_look.h have them.
  const BEAM_REACH_LINES = 0.8;
  const GRILLE_TRIADS = 960;
  const MIN_PIXELS_A_TRIAD = 3;
  const GRILLE_OTHER_COLOURS = 184;
  const CORNER_RADIUS_PER_HEIGHT = 1 / 48;
  const CORNER_SAMPLES = 4;
  const GLOW_STRENGTH = 48;
  const GLOW_CELL_DOTS = 4;
  const GLOW_CELL_LINES = 2;
  // The glow's blur as the GPU path has it: [1 2 1] across and [1 4 6 4 1] down, of 255.
  const ACROSS_WEIGHTS = [64, 127, 64];
  const DOWN_WEIGHTS = [16, 64, 95, 64, 16];

  // The integral of a line's light from its middle to d lines from it.
  function profileArea(d) {
    const u = Math.min(Math.abs(d), BEAM_REACH_LINES) / BEAM_REACH_LINES;
    const area = BEAM_REACH_LINES * (u - (2.0 * u * u * u) / 3.0 + (u * u * u * u * u) / 5.0);
    return d < 0 ? -area : area;
  }

  // The scan lines' light of shown row y of `height`.
  function scanLight(y, height) {
    const linesPerRow = FRAME_HEIGHT / height;
    const top = y * linesPerRow - 0.5;
    const bottom = top + linesPerRow;
    const first = Math.max(0, Math.floor(top - BEAM_REACH_LINES));
    const last = Math.min(FRAME_HEIGHT - 1, Math.ceil(bottom + BEAM_REACH_LINES));
    let light = 0;
    for (let k = first; k <= last; ++k) light += profileArea(bottom - k) - profileArea(top - k);
    const raw = light / linesPerRow;
    const depth = Math.min(Math.max(height / FRAME_HEIGHT - 1.0, 0.0), 1.0);
    return 1.0 - depth * (1.0 - raw);
  }

  // The light of every pixel, RGBA bytes: the grille x the scan lines x the corners x the gain,
  // halved (host/crt_look.cpp's light_image()).
  function lightImage(width, height) {
    const pitch = Math.max(MIN_PIXELS_A_TRIAD, Math.round(width / GRILLE_TRIADS));
    const grille = new Uint16Array(width * 3);
    let grilleSum = 0;
    for (let x = 0; x < width; ++x) {
      const stripe = Math.floor(((x % pitch) * 3) / pitch);
      for (let c = 0; c < 3; ++c) {
        const through = c === stripe ? 256 : GRILLE_OTHER_COLOURS;
        grille[x * 3 + c] = through;
        grilleSum += through / 256.0;
      }
    }
    const grilleMean = grilleSum / (3.0 * width);
    const scan = new Float64Array(height);
    let scanSum = 0;
    for (let y = 0; y < height; ++y) {
      scan[y] = scanLight(y, height);
      scanSum += scan[y];
    }
    const gain = (1.0 - GLOW_STRENGTH / 256.0) / ((scanSum / height) * grilleMean);
    const rows = new Uint16Array(height);
    for (let y = 0; y < height; ++y) rows[y] = Math.min(Math.floor(scan[y] * gain * 128.0 + 0.5), 256);

    const radius = Math.max(2.0, height * CORNER_RADIUS_PER_HEIGHT);
    const cornerSize = Math.ceil(radius);
    const corner = new Uint16Array(cornerSize * cornerSize);
    for (let y = 0; y < cornerSize; ++y) {
      for (let x = 0; x < cornerSize; ++x) {
        let inside = 0;
        for (let sy = 0; sy < CORNER_SAMPLES; ++sy) {
          for (let sx = 0; sx < CORNER_SAMPLES; ++sx) {
            const dx = radius - (x + (sx + 0.5) / CORNER_SAMPLES);
            const dy = radius - (y + (sy + 0.5) / CORNER_SAMPLES);
            if (dx <= 0 || dy <= 0 || dx * dx + dy * dy <= radius * radius) ++inside;
          }
        }
        corner[y * cornerSize + x] = Math.floor((inside * 256) / (CORNER_SAMPLES * CORNER_SAMPLES));
      }
    }
    const cover = (x, y) => {
      const cx = Math.min(x, width - 1 - x);
      const cy = Math.min(y, height - 1 - y);
      return cx >= cornerSize || cy >= cornerSize ? 256 : corner[cy * cornerSize + cx];
    };

    const image = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const at = (y * width + x) * 4;
        const lit = rows[y] * cover(x, y);
        for (let c = 0; c < 3; ++c) {
          // Below 2^53: exact, as the window's 64-bit integers.
          image[at + c] = Math.floor((grille[x * 3 + c] * lit * 255 + 2 ** 23) / 2 ** 24);
        }
        image[at + 3] = 255;
      }
    }
    return image;
  }

  function canvas(width, height) {
    const c = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(width, height)
      : Object.assign(document.createElement('canvas'), { width, height });
    return c;
  }

  // Draws with the look into a 2D context; the canvases it needs are made once a size.
  class CrtLook {
    constructor() {
      this.width = 0;
      this.height = 0;
      this.light = null;
      this.lit = null;
      this.half = canvas(FRAME_WIDTH / 2, FRAME_HEIGHT);
      this.cells = canvas(FRAME_WIDTH / GLOW_CELL_DOTS, FRAME_HEIGHT / GLOW_CELL_LINES);
      this.across = canvas(this.cells.width, this.cells.height);
      this.glow = canvas(this.cells.width, this.cells.height);
    }

    resize(width, height) {
      if (width === this.width && height === this.height) return;
      this.width = width;
      this.height = height;
      this.light = canvas(width, height);
      this.light.getContext('2d').putImageData(new ImageData(lightImage(width, height), width, height), 0, 0);
      this.lit = canvas(width, height);
    }

    // `sharp`: what the page draws the sharp picture from, enlarged smoothly into the
    // `width` x `height` box at (x, y); `frame`: the 720 x 400 frame, for the glow.
    draw(context, sharp, frame, x, y, width, height) {
      this.resize(width, height);
      const lit = this.lit.getContext('2d', { alpha: false });
      lit.globalCompositeOperation = 'source-over';
      lit.imageSmoothingEnabled = true;
      lit.drawImage(sharp, 0, 0, width, height);
      lit.globalCompositeOperation = 'multiply';
      lit.drawImage(this.light, 0, 0);

      // The glow: the frame in cells, each the mean of its dots, blurred across and down.
      const half = this.half.getContext('2d');
      half.imageSmoothingEnabled = true;
      half.drawImage(frame, 0, 0, this.half.width, this.half.height);
      const cells = this.cells.getContext('2d');
      cells.imageSmoothingEnabled = true;
      cells.drawImage(this.half, 0, 0, this.cells.width, this.cells.height);
      const blur = (into, from, weights, across) => {
        const c = into.getContext('2d');
        c.globalCompositeOperation = 'source-over';
        c.globalAlpha = 1;
        c.fillStyle = '#000';
        c.fillRect(0, 0, into.width, into.height);
        c.globalCompositeOperation = 'lighter';
        weights.forEach((weight, t) => {
          const off = t - (weights.length - 1) / 2;
          c.globalAlpha = weight / 255;
          c.drawImage(from, across ? off : 0, across ? 0 : off);
        });
      };
      blur(this.across, this.cells, ACROSS_WEIGHTS, true);
      blur(this.glow, this.across, DOWN_WEIGHTS, false);

      context.save();
      context.globalAlpha = 1;
      context.globalCompositeOperation = 'source-over';
      context.drawImage(this.lit, x, y);
      context.globalCompositeOperation = 'lighter';
      context.drawImage(this.lit, x, y);
      context.globalAlpha = GLOW_STRENGTH / 255;
      context.imageSmoothingEnabled = true;
      context.drawImage(this.glow, x, y, width, height);
      context.restore();
    }
  }

  return { lightImage, CrtLook };
})();
