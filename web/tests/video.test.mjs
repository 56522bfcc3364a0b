// The recorder's videos in Debian's Chromium: the MP4 that --record makes (H.264 High 4:2:0,
// +faststart) plays in a <video> element, which reports its length and decodes a picture of the
// credits as the machine drew it; and the lossless master decodes to the machine's pictures dot
// for dot, as --shot saves them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = resolve(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../..');
const native = join(root, 'build/release/app/vgaintro');
const FRAME_RATE = 28322000 / 404100;

function findOnPath(names) {
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of names) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error(`none of ${names.join(', ')} on PATH`);
}

let browser;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'vgaintro-video-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run',
    `--user-data-dir=${join(work, 'profile')}`, '--allow-file-access-from-files',
    '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: findOnPath(['chromium', 'chromium-browser']), headless: true, args,
  });
});

after(async () => {
  if (browser) await browser.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('the default MP4 plays in Chromium: its length, and a decoded picture of the credits', async () => {
  const video = join(work, 'credits.mp4');
  // 100 passes of the credits, ended by a key: the shut-down's few frames come after.
  execFileSync(native, ['--record', video, '--start-at', '5000', '--key-at', '5100'], { stdio: 'ignore' });
  writeFileSync(join(work, 'page.html'), `<!doctype html><video id="v" src="credits.mp4" muted></video>`);
  const page = await browser.newPage();
  await page.goto(pathToFileURL(join(work, 'page.html')).href);
  const seen = await page.evaluate(() => new Promise((done, fail) => {
    const v = document.getElementById('v');
    v.addEventListener('error', () => fail(new Error(`video error ${v.error && v.error.code}`)));
    const whenLoaded = () => {
      v.addEventListener('seeked', () => {
        const canvas = document.createElement('canvas');
        canvas.width = v.videoWidth;
        canvas.height = v.videoHeight;
        const g = canvas.getContext('2d');
        g.drawImage(v, 0, 0);
        const d = g.getImageData(0, 0, canvas.width, canvas.height).data;
        let lit = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 150) lit++;
        done({ duration: v.duration, width: v.videoWidth, height: v.videoHeight, lit });
      }, { once: true });
      v.currentTime = 0.5;
    };
    // The page may have loaded it before this runs.
    if (v.readyState >= 2) whenLoaded();
    else v.addEventListener('loadeddata', whenLoaded, { once: true });
  }));
  await page.close();
  assert.equal(seen.width, 1440);
  assert.equal(seen.height, 1080);
  // The 100 passes, a frame each (to a millisecond), and the few of the shut-down if any.
  assert.ok(seen.duration > 99.9 / FRAME_RATE && seen.duration < 110 / FRAME_RATE, `duration ${seen.duration}`);
  // The credits page's art: a good part of the picture is lit, not a black or failed decode.
  assert.ok(seen.lit > 1440 * 1080 / 50, `only ${seen.lit} lit pixels`);
});

test('the lossless master decodes in Chromium to the pictures of --shot, dot for dot', async () => {
  const master = join(work, 'master.mp4');
  // With --start-at 6999, video frame 2 is the picture right after pass 7000.
  execFileSync(native, ['--record', master, '--lossless', '--start-at', '6999', '--key-at', '7005'],
    { stdio: 'ignore' });
  execFileSync(native, ['--headless', '--shot', `7000:${join(work, 'shot.png')}`, '--key-at', '7005'],
    { stdio: 'ignore' });
  writeFileSync(join(work, 'master.html'),
    '<!doctype html><video id="v" src="master.mp4" muted></video><img id="shot" src="shot.png">');
  const page = await browser.newPage();
  await page.goto(pathToFileURL(join(work, 'master.html')).href);
  const seen = await page.evaluate((frameSeconds) => new Promise((done, fail) => {
    const v = document.getElementById('v');
    v.addEventListener('error', () => fail(new Error(`video error ${v.error && v.error.code}`)));
    const pixels = (image) => {
      const canvas = document.createElement('canvas');
      canvas.width = 720;
      canvas.height = 400;
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0, 720, 400);
      return g.getImageData(0, 0, 720, 400).data;
    };
    const whenLoaded = async () => {
      await document.getElementById('shot').decode();
      v.addEventListener('seeked', () => {
        const got = pixels(v);
        const want = pixels(document.getElementById('shot'));
        let differing = 0;
        let lit = 0;
        for (let i = 0; i < want.length; i += 4) {
          if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
            differing++;
          }
          if (want[i] + want[i + 1] + want[i + 2] > 0) lit++;
        }
        done({ width: v.videoWidth, height: v.videoHeight, differing, lit });
      }, { once: true });
      // The middle of frame 2.
      v.currentTime = 2.5 * frameSeconds;
    };
    if (v.readyState >= 2) whenLoaded();
    else v.addEventListener('loadeddata', whenLoaded, { once: true });
  }), 1 / FRAME_RATE);
  await page.close();
  // Shown at 4:3 by its dot shape.
  assert.equal(seen.width, 720);
  assert.equal(seen.height, 540);
  assert.ok(seen.lit > 720 * 400 / 20, `only ${seen.lit} lit dots in the shot`);
  assert.equal(seen.differing, 0);
});
