// The web player in Debian's Chromium, headless, opened from disk (and once from its server):
// its pictures and sound against the native program's, the sound worklet, the start gate, the
// end through the program's own path, the pacing, and how the picture sits on the page. scripts/web-page-check.sh runs it after building
// the page and the native program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { gzipSync } from 'node:zlib';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { readPng } from './png.mjs';

const root = resolve(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../..');
const pageUrl = pathToFileURL(join(root, 'build/web/vgaintro.html')).href;
const native = join(root, 'build/release/app/vgaintro');
const passSamples = join(root, 'build/release/web/pass_samples');

const WIDTH = 720;
const HEIGHT = 400;
// The show's length and pace, as the native program has them (pass_samples --facts).
const FACTS = Object.fromEntries(execFileSync(passSamples, ['--facts'], { encoding: 'utf8' })
  .trim().split('\n').map((line) => line.split(' ')).map(([name, value]) => [name, Number(value)]));
const FRAME_RATE = FACTS.frames_per_second;
const LAST_PASS = FACTS.last_pass;
// Passes across the three scenes: the first, the logo fading, scene 1's first (the split
// screen) and a later split frame, scene 2's first, two credits frames 16 apart (one with
// its blinking cells shown and one with them hidden), the last pass.
const PICTURE_PASSES = [0, 70, 420, 1260, 1261, 2000, 4261, 4262, 5000, 5016, LAST_PASS];
// A span of the sound in each scene, the last to the status check after the last pass.
const SOUND_SPANS = [[100, 400], [2000, 2300], [6000, LAST_PASS + 1]];

function findOnPath(names) {
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of names) {
      const candidate = join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error(`none of ${names.join(', ')} on PATH`);
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

let browser;
let profile;
let work;
const nativeShots = new Map();
let nativeWav;
let nativeConeWav;
const spanStarts = new Map();

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'vgaintro-page-'));
  const shots = PICTURE_PASSES.flatMap((pass) => ['--shot', `${pass}:${join(work, `${pass}.png`)}`]);
  execFileSync(native, ['--headless', ...shots, '--wav', join(work, 'show.wav')], { stdio: 'ignore' });
  for (const pass of PICTURE_PASSES) nativeShots.set(pass, readPng(join(work, `${pass}.png`)));
  nativeWav = wavSamples(readFileSync(join(work, 'show.wav')));
  execFileSync(native, ['--headless', '--key-at', '400', '--speaker', 'cone', '--wav', join(work, 'cone.wav')],
    { stdio: 'ignore' });
  nativeConeWav = wavSamples(readFileSync(join(work, 'cone.wav')));
  const passes = [...new Set(SOUND_SPANS.flat())].map(String);
  for (const line of execFileSync(passSamples, passes, { encoding: 'utf8' }).trim().split('\n')) {
    const [pass, sample] = line.split(' ').map(Number);
    spanStarts.set(pass, sample);
  }

  profile = mkdtempSync(join(tmpdir(), 'vgaintro-chromium-'));
  const args = [
    '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: findOnPath(['chromium', 'chromium-browser']),
    headless: true,
    args,
  });
});

after(async () => {
  if (browser) await browser.close();
  for (const folder of [profile, work]) if (folder) rmSync(folder, { recursive: true, force: true });
});

// A fresh tab with the player loaded and ready; its errors fail the test.
async function openPlayer(viewport = { width: 1280, height: 960, deviceScaleFactor: 1 }, beforePage = null, url = pageUrl) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // The page is the whole player: it asks for nothing but itself.
  page.on('request', (request) => {
    const asked = request.url();
    if (asked !== url.replace(/#.*$/, '') && !asked.startsWith('data:')) errors.push(`requested ${asked}`);
  });
  await page.setViewport(viewport);
  if (beforePage) await page.evaluateOnNewDocument(beforePage);
  await page.goto(url);
  await page.evaluate(() => window.vgaintro.ready);
  page.errors = errors;
  return page;
}

async function closePlayer(page) {
  assert.deepEqual(page.errors, [], 'the page threw');
  await page.close();
}

async function waitFor(page, predicate, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await page.evaluate(predicate)) return;
    await sleep(50);
  }
  assert.fail(`timed out waiting for ${what}`);
}

function wavSamples(bytes) {
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'data') {
      return new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + size));
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk in the WAV file');
}

function fromBase64(text, Type) {
  const bytes = Buffer.from(text, 'base64');
  return new Type(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
}

// In the page: a typed array's bytes as base64, to bring it out whole.
const TO_BASE64 = `(view) => {
  const bytes = new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}`;

describe('the file', () => {
  test('is at most 400 KB (150 KB gzipped) and shows its first picture within a second', async (t) => {
    const bytes = readFileSync(join(root, 'build/web/vgaintro.html'));
    assert.ok(bytes.length <= 400 * 1024, `${bytes.length} bytes`);
    const gzipped = gzipSync(bytes, { level: 9 }).length;
    assert.ok(gzipped <= 150 * 1024, `${gzipped} bytes gzipped`);
    const page = await openPlayer();
    // The page marks the moment it drew the start screen; the clock counts from the navigation.
    const firstPictureMs = await page.evaluate(
      () => performance.getEntriesByName('vgaintro-first-picture')[0].startTime);
    assert.ok(firstPictureMs < 1000, `the first picture came after ${firstPictureMs.toFixed(0)} ms`);
    t.diagnostic(`${bytes.length} bytes, ${gzipped} gzipped, first picture at ${firstPictureMs.toFixed(0)} ms`);
    await closePlayer(page);
  });

  test('says on the page when the browser cannot start it', async () => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => { delete window.DecompressionStream; });
    await page.goto(pageUrl);
    await page.waitForSelector('#failure', { timeout: 5000 });
    const said = await page.$eval('#failure', (element) => element.textContent);
    assert.match(said, /^vgaintro cannot start in this browser: /);
    await page.close();
  });

  test('works served by scripts/web.sh\'s server as well as from disk', async () => {
    const server = spawn(process.execPath, [join(root, 'web/serve.mjs'), join(root, 'build/web'), '0']);
    try {
      const url = await new Promise((found, failed) => {
        let said = '';
        server.stdout.on('data', (chunk) => {
          said += chunk;
          const match = /http:\/\/127\.0\.0\.1:\d+\/vgaintro\.html/.exec(said);
          if (match) found(match[0]);
        });
        server.on('exit', (code) => failed(new Error(`the server exited with ${code}`)));
      });
      const page = await openPlayer(undefined, null, url);
      const shown = await page.evaluate(() => vgaintro.shownPicture().data.some((value) => value !== 0 && value !== 255));
      assert.ok(shown, 'the start screen is not on the page');
      await closePlayer(page);
    } finally {
      server.kill();
    }
  });
});

describe('the picture and the sound are the native program\'s', () => {
  test('picture(P) equals the native --shot PNG pixel for pixel', async () => {
    const page = await openPlayer();
    for (const pass of PICTURE_PASSES) {
      const rgba = fromBase64(await page.evaluate(
        `(async () => (${TO_BASE64})((await vgaintro.picture(${pass})).data))()`), Uint8Array);
      const expected = nativeShots.get(pass);
      assert.equal(rgba.length, WIDTH * HEIGHT * 4);
      assert.equal(expected.width, WIDTH);
      let differing = 0;
      let first = -1;
      for (let i = 0; i < WIDTH * HEIGHT; ++i) {
        const same = rgba[4 * i] === expected.rgba[4 * i] &&
          rgba[4 * i + 1] === expected.rgba[4 * i + 1] &&
          rgba[4 * i + 2] === expected.rgba[4 * i + 2] && rgba[4 * i + 3] === 255;
        if (!same && differing++ === 0) first = i;
      }
      assert.equal(differing, 0,
        `pass ${pass}: ${differing} pixels differ, the first at (${first % WIDTH}, ${Math.floor(first / WIDTH)})`);
    }
    // A pass out of range is refused: the promise rejects (nothing is thrown at the caller).
    for (const bad of [-1, LAST_PASS + 1, 1.5, '7']) {
      assert.equal(await page.evaluate(`(() => { let thrown = 'nothing thrown';
        try { return vgaintro.picture(${JSON.stringify(bad)}).then(() => 'taken', (e) => e.name); }
        catch (e) { return 'thrown ' + e.name; } })()`), 'RangeError', `picture(${JSON.stringify(bad)})`);
    }
    await closePlayer(page);
  });

  test('sound(a, b) equals the native WAV\'s samples for a span in each scene', async () => {
    const page = await openPlayer();
    for (const [from, to] of SOUND_SPANS) {
      const got = fromBase64(await page.evaluate(
        `(async () => (${TO_BASE64})(await vgaintro.sound(${from}, ${to})))()`), Int16Array);
      const expected = nativeWav.subarray(spanStarts.get(from), spanStarts.get(to));
      assert.ok(expected.length > 4 * 48000, `span ${from}-${to} is ${expected.length} samples`);
      assert.equal(got.length, expected.length, `span ${from}-${to}: the number of samples`);
      const first = got.findIndex((value, i) => value !== expected[i]);
      assert.equal(first, -1, `span ${from}-${to}: sample ${first} differs`);
      assert.ok(got.some((value) => value !== 0), `span ${from}-${to} is not silence`);
    }
    assert.equal(await page.evaluate(async () => (await vgaintro.sound(2000, 2000)).length), 0);
    await closePlayer(page);
  });

  test('the sound worklet plays what it is given in order, and a stall delays it without a hole', async () => {
    const page = await openPlayer();
    // A second of the show's sound in blocks of awkward sizes; the worklet runs out after the
    // first quarter second and gets the rest while the audio clock is held, 0.5 s in.
    const sound = Array.from(nativeWav.subarray(100000, 148000));
    const firstPart = 12000;
    const stallAt = 188 * 128; // the audio clock stops at a render quantum's boundary
    const played = fromBase64(await page.evaluate(`(async (sound, firstPart, stallAt) => {
      const context = new OfflineAudioContext(1, 72000, 48000);
      const worklet = document.getElementById('sound-worklet').textContent;
      await context.audioWorklet.addModule('data:text/javascript;base64,' + btoa(worklet));
      const node = new AudioWorkletNode(context, 'vgaintro-speaker',
        { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
          processorOptions: { fadeSamples: vgaintro.facts.fadeSamples } });
      node.connect(context.destination);
      const send = (from, to) => {
        const sizes = [1, 127, 128, 129, 700, 4000];
        for (let at = from, k = 0; at < to; ++k) {
          const n = Math.min(sizes[k % sizes.length], to - at);
          node.port.postMessage(Float32Array.from(sound.slice(at, at + n), (v) => v / 32768));
          at += n;
        }
      };
      const settle = () => new Promise((done) => setTimeout(done, 100));
      node.port.postMessage({ reset: 1 });
      send(0, firstPart);
      context.suspend(stallAt / 48000).then(async () => {
        send(firstPart, sound.length);
        await settle();
        context.resume();
      });
      await settle();
      const rendered = (await context.startRendering()).getChannelData(0);
      return (${TO_BASE64})(Int16Array.from(rendered, (v) => Math.round(v * 32768)));
    })(${JSON.stringify(sound)}, ${firstPart}, ${stallAt})`), Int16Array);
    const expected = new Int16Array(72000);
    expected.set(sound.slice(0, firstPart), 0);
    expected.set(sound.slice(firstPart), stallAt);
    const differs = expected.findIndex((value, i) => value !== played[i]);
    assert.equal(differs, -1, `sample ${differs}: ${played[differs]}, expected ${expected[differs]}`);
    await closePlayer(page);
  });

  test('a scripted key ends the replayed show where the native --key-at does', async () => {
    const page = await openPlayer();
    const result = await page.evaluate(async () => {
      vgaintro.keyAt(300);
      const before = await vgaintro.picture(298);
      const refused = await vgaintro.picture(300).then(() => 'a picture', (e) => e.message);
      return { before: before.width, refused };
    });
    assert.equal(result.before, WIDTH);
    assert.match(result.refused, /ended/);
    await closePlayer(page);
  });
});

describe('starting and ending', () => {
  test('nothing runs or sounds before a gesture; a click starts the show and is not the program\'s', async () => {
    const page = await openPlayer();
    const status = () => page.evaluate(() => ({
      state: vgaintro.state, audio: vgaintro.audioState, pass: vgaintro.pass, time: vgaintro.time,
    }));
    assert.deepEqual(await status(), { state: 'waiting', audio: 'suspended', pass: -1, time: 0 });
    await sleep(500);
    assert.deepEqual(await status(), { state: 'waiting', audio: 'suspended', pass: -1, time: 0 });
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.state === 'playing' && vgaintro.audioState === 'running',
      2000, 'the show to start');
    await sleep(1000);
    const playing = await status();
    assert.equal(playing.state, 'playing', 'the click did not end the show');
    assert.ok(playing.pass > 40, `pass ${playing.pass} after a second`);
    await closePlayer(page);
  });

  test('a key on the start screen starts the show without reaching the program', async () => {
    const page = await openPlayer();
    await page.keyboard.press('KeyX');
    await waitFor(page, () => vgaintro.state === 'playing', 2000, 'the show to start');
    await sleep(1000);
    const status = await page.evaluate(() => ({ state: vgaintro.state, pass: vgaintro.pass }));
    assert.equal(status.state, 'playing');
    assert.ok(status.pass > 40, `pass ${status.pass} after a second`);
    await closePlayer(page);
  });

  test('a key after the start ends the show through the program: the farewell on the screen, exit code 0', async () => {
    const page = await openPlayer();
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.pass > 30, 3000, 'pass 30');
    // The page's own keys (full screen) and a modifier alone are not the program's.
    await page.keyboard.press('F11');
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.keyboard.press('Shift');
    await sleep(300);
    assert.equal(await page.evaluate(() => vgaintro.state), 'playing', 'F11, Alt+Enter or Shift ended the show');
    await page.keyboard.press('KeyQ');
    await waitFor(page, () => vgaintro.state === 'ended', 3000, 'the end of the show');
    const end = await page.evaluate(
      `(() => ({ exitCode: vgaintro.exitCode, status: document.getElementById('status').textContent,
         text: vgaintro.screenText(), picture: (${TO_BASE64})(vgaintro.shownPicture().data) }))()`);
    assert.equal(end.exitCode, 0);
    assert.match(end.status, /ended with exit code 0/);
    const lines = end.text.map((row) => row.trimEnd());
    assert.deepEqual(lines.slice(0, 7), [
      '', 'Thank you for watching the dance.',
      'We\'ll deduct $25 from your account automatically.', 'Please come again!', '', 'C:\\>', '',
    ]);
    // On the picture: light grey on black, ink in exactly the cells that hold a character
    // (and the cursor's, after the prompt).
    const rgba = fromBase64(end.picture, Uint8Array);
    for (let row = 0; row < 25; ++row) {
      for (let column = 0; column < 80; ++column) {
        let ink = 0;
        for (let y = row * 16; y < row * 16 + 16; ++y) {
          for (let x = column * 9; x < column * 9 + 9; ++x) {
            const i = 4 * (y * WIDTH + x);
            const colour = `${rgba[i]},${rgba[i + 1]},${rgba[i + 2]}`;
            if (colour === '170,170,170') ++ink;
            else assert.equal(colour, '0,0,0', `cell ${row},${column}`);
          }
        }
        const cursor = row === 5 && column === 4;
        if (!cursor) assert.equal(ink > 0, end.text[row][column] !== ' ', `cell ${row},${column}`);
      }
    }
    await closePlayer(page);
  });
});

// Before the page's own script: a copy of every block of samples the page hands to its sound
// worklet, as the 16-bit values they were made from.
function recordWorkletSound() {
  window.soundToWorklet = [];
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, ...rest) {
    if (message instanceof Float32Array) {
      window.soundToWorklet.push(Int16Array.from(message, (value) => Math.round(value * 32768)));
    }
    return post.call(this, message, ...rest);
  };
}

describe('pacing', () => {
  test('70.086 passes a second of wall time, the sound with the picture, and a stall skips nothing', async (t) => {
    const page = await openPlayer(undefined, recordWorkletSound);
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.pass > 60, 3000, 'pass 60');
    const run = await page.evaluate(async () => {
      const start = { pass: vgaintro.pass, wall: performance.now() };
      let worst = 0;
      while (performance.now() - start.wall < 5000) {
        await new Promise((done) => requestAnimationFrame(done));
        worst = Math.max(worst, Math.abs(vgaintro.soundTime - vgaintro.time));
      }
      const end = { pass: vgaintro.pass, wall: performance.now() };
      // The tab stalls for 400 ms: afterwards the show goes on from where it was.
      const stallStart = { pass: vgaintro.pass, wall: performance.now() };
      while (performance.now() - stallStart.wall < 400) { /* a stalled tab */ }
      await new Promise((done) => setTimeout(done, 1000));
      const stallEnd = { pass: vgaintro.pass, wall: performance.now(), gap: Math.abs(vgaintro.soundTime - vgaintro.time) };
      return { start, end, worst, stallStart, stallEnd };
    });
    const seconds = (run.end.wall - run.start.wall) / 1000;
    const passes = run.end.pass - run.start.pass;
    t.diagnostic(`${passes} passes in ${seconds.toFixed(3)} s, the sound at most ` +
      `${(run.worst * 1000).toFixed(1)} ms from the picture`);
    assert.ok(Math.abs(passes - FRAME_RATE * seconds) <= 5,
      `${passes} passes in ${seconds.toFixed(3)} s (expected ${(FRAME_RATE * seconds).toFixed(1)})`);
    assert.ok(run.worst < 0.040, `the sound was ${(run.worst * 1000).toFixed(1)} ms from the picture`);
    // Over the stall and the second after it only about a second of the show has played.
    const afterStall = run.stallEnd.pass - run.stallStart.pass;
    const playingSeconds = (run.stallEnd.wall - run.stallStart.wall) / 1000 - 0.4;
    assert.ok(Math.abs(afterStall - FRAME_RATE * playingSeconds) <= 10,
      `${afterStall} passes over a 400 ms stall and ${playingSeconds.toFixed(2)} s of play`);
    assert.ok(run.stallEnd.gap < 0.040, `after the stall the sound was ${run.stallEnd.gap} s off`);
    // What the worklet was given is the show's sound from power-on, sample for sample.
    const played = fromBase64(await page.evaluate(`(() => {
      const blocks = window.soundToWorklet;
      const all = new Int16Array(blocks.reduce((sum, block) => sum + block.length, 0));
      let at = 0;
      for (const block of blocks) { all.set(block, at); at += block.length; }
      return (${TO_BASE64})(all);
    })()`), Int16Array);
    assert.ok(played.length > 6 * 48000, `only ${played.length} samples were played`);
    const differs = played.findIndex((value, i) => value !== nativeWav[i]);
    assert.equal(differs, -1, `the live sound's sample ${differs} differs from the native WAV's`);
    await closePlayer(page);
  });
});

// How far a screenshot of the box (width x height device pixels, at left, top) is from the
// picture enlarged sharply: each dot by whole numbers with nearest neighbour to at least the
// box, then one smooth step down to it. A screen pixel that falls inside one enlarged dot must
// be that dot's colour; one that straddles the edge of enlarged dots may only be a blend of
// those dots' colours (the browser's weights are its own). Returns the pixels that break that.
function unsharpPixels(shot, picture, box) {
  const { width, height, left, top } = box;
  const sx = Math.min(Math.max(Math.ceil(width / WIDTH), 1), 8);
  const sy = Math.min(Math.max(Math.ceil(height / HEIGHT), 1), 8);
  // The dots under a screen pixel's smooth-step footprint along one axis.
  const dots = (to, size, dotCount, scale) => {
    const centre = ((to + 0.5) * dotCount * scale) / size - 0.5;
    const clamp = (v) => Math.floor(Math.min(Math.max(v, 0), dotCount * scale - 1) / scale);
    return [clamp(Math.floor(centre)), clamp(Math.floor(centre) + 1)];
  };
  const bad = [];
  for (let y = 0; y < height; ++y) {
    const [y0, y1] = dots(y, height, HEIGHT, sy);
    for (let x = 0; x < width; ++x) {
      const [x0, x1] = dots(x, width, WIDTH, sx);
      const i = 4 * ((y + top) * shot.width + x + left);
      for (let c = 0; c < 3; ++c) {
        const under = [picture[4 * (y0 * WIDTH + x0) + c], picture[4 * (y0 * WIDTH + x1) + c],
          picture[4 * (y1 * WIDTH + x0) + c], picture[4 * (y1 * WIDTH + x1) + c]];
        const value = shot.rgba[i + c];
        if (value < Math.min(...under) - 2 || value > Math.max(...under) + 2) {
          bad.push({ x: x + left, y: y + top, value, under });
          break;
        }
      }
    }
  }
  return bad;
}

// The picture at one bilinear step straight from the dots, as a blurring page would show it.
function blurredShot(picture, box, shotWidth, shotHeight) {
  const rgba = new Uint8Array(shotWidth * shotHeight * 4);
  for (let y = 0; y < box.height; ++y) {
    const cy = Math.min(Math.max(((y + 0.5) * HEIGHT) / box.height - 0.5, 0), HEIGHT - 1);
    const y0 = Math.floor(cy);
    const y1 = Math.min(y0 + 1, HEIGHT - 1);
    for (let x = 0; x < box.width; ++x) {
      const cx = Math.min(Math.max(((x + 0.5) * WIDTH) / box.width - 0.5, 0), WIDTH - 1);
      const x0 = Math.floor(cx);
      const x1 = Math.min(x0 + 1, WIDTH - 1);
      const at = (px, py, c) => picture[4 * (py * WIDTH + px) + c];
      for (let c = 0; c < 3; ++c) {
        const top = at(x0, y0, c) * (1 - (cx - x0)) + at(x1, y0, c) * (cx - x0);
        const bottom = at(x0, y1, c) * (1 - (cx - x0)) + at(x1, y1, c) * (cx - x0);
        rgba[4 * ((y + box.top) * shotWidth + x + box.left) + c] =
          Math.round(top * (1 - (cy - y0)) + bottom * (cy - y0));
      }
    }
  }
  return { width: shotWidth, height: shotHeight, rgba };
}

describe('the inspector', () => {
  test('F12 opens the panel beside the picture and closes it, never reaching the program; the split marker in the fx scene', async () => {
    const page = await openPlayer();
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.state === 'playing' && vgaintro.pass > 20, 3000, 'the show to start');
    const look = () => page.evaluate(() => {
      const screen = document.getElementById('screen').getBoundingClientRect();
      const aside = document.getElementById('inspector').getBoundingClientRect();
      const marker = document.getElementById('split-marker');
      const graphics = document.getElementById('inspector-graphics');
      const pixels = graphics.getContext('2d').getImageData(0, 0, graphics.width, graphics.height).data;
      const colours = new Set();
      for (let i = 0; i < pixels.length; i += 4 * 97) colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
      return {
        state: vgaintro.state, pass: vgaintro.pass, inspection: vgaintro.inspection(),
        screen: { left: screen.left, right: screen.right, top: screen.top, height: screen.height },
        aside: { left: aside.left, width: aside.width },
        marker: marker.style.display === 'none' ? null : marker.getBoundingClientRect().top,
        colours: colours.size,
      };
    });
    await page.keyboard.press('F12');
    await waitFor(page, () => vgaintro.inspection() !== null, 2000, 'the inspector');
    await sleep(300);
    let seen = await look();
    assert.equal(seen.state, 'playing', 'F12 ended the show');
    assert.ok(seen.aside.width > 300, `the panel is ${seen.aside.width} px wide`);
    assert.ok(seen.screen.right <= seen.aside.left + 1, 'the picture is not beside the panel');
    const text = seen.inspection.text;
    const shownPass = Number(/^pass (\d+)/.exec(text)[1]);
    assert.ok(Math.abs(shownPass - seen.pass) <= 3, `the panel shows pass ${shownPass} at pass ${seen.pass}`);
    assert.match(text, /Quarnel intro screen/);
    assert.match(text, /^CRTC Offset \(13h\) +28h$/m);
    assert.match(text, /^Timer channel 0 divisor +19912$/m);
    assert.equal(seen.inspection.splitLine, -1);
    assert.equal(seen.marker, null, 'a split marker without a split');
    assert.ok(seen.colours > 3, 'the memory map and the strip are not drawn');
    // Scene 1 splits the screen after line 143: the marker is where line 144 begins.
    await waitFor(page, () => vgaintro.pass > 1265, 25000, 'the fx scene');
    seen = await look();
    assert.equal(seen.inspection.splitLine, 144);
    assert.ok(Math.abs(seen.marker - (seen.screen.top + (144 * seen.screen.height) / 400)) < 1,
      `the marker at ${seen.marker}`);
    assert.match(seen.inspection.text, /^CRTC Line Compare \(18h\) +8Fh$/m);
    await page.keyboard.press('F12');
    await sleep(300);
    seen = await look();
    assert.equal(seen.state, 'playing');
    assert.equal(seen.inspection, null);
    assert.equal(seen.marker, null);
    assert.equal(seen.aside.width, 0);
    assert.ok(Math.abs(seen.screen.right - 1280) < 1, 'the picture did not take the page back');
    await closePlayer(page);
  });
});

describe('the inspector after a jump', () => {
  test('the open panel follows a jump and a step back while paused, to the pass shown', async () => {
    const page = await openPlayer();
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.state === 'playing' && vgaintro.pass > 20, 3000, 'the show to start');
    await page.evaluate(() => vgaintro.pause());
    await page.keyboard.press('F12');
    await waitFor(page, () => vgaintro.inspection() !== null, 2000, 'the inspector');
    for (const [move, shown] of [[() => vgaintro.seek(2000), 1999], [() => vgaintro.seek(1500), 1499]]) {
      await page.evaluate(move);
      await sleep(200);
      const text = await page.evaluate(() => vgaintro.inspection().text);
      assert.equal(Number(/^pass (\d+)/.exec(text)[1]), shown, text.slice(0, 80));
    }
    await page.keyboard.press('ArrowLeft');
    await sleep(200);
    const text = await page.evaluate(() => vgaintro.inspection().text);
    assert.equal(Number(/^pass (\d+)/.exec(text)[1]), 1498, text.slice(0, 80));
    await closePlayer(page);
  });
});

describe('the picture on the page', () => {
  const views = [
    { width: 1280, height: 960, deviceScaleFactor: 1 },
    { width: 1920, height: 1080, deviceScaleFactor: 1 },
    { width: 960, height: 540, deviceScaleFactor: 2 },
  ];
  for (const view of views) {
    test(`at ${view.width} x ${view.height} (device pixel ratio ${view.deviceScaleFactor}) it fills a 4:3 box, sharp, on black`, async () => {
      const page = await openPlayer(view);
      const deviceWidth = view.width * view.deviceScaleFactor;
      const deviceHeight = view.height * view.deviceScaleFactor;
      let boxWidth = deviceWidth;
      let boxHeight = deviceHeight;
      if (deviceWidth * 3 > deviceHeight * 4) boxWidth = Math.floor((deviceHeight * 4) / 3);
      else boxHeight = Math.floor((deviceWidth * 3) / 4);
      const box = {
        width: boxWidth, height: boxHeight,
        left: Math.floor((deviceWidth - boxWidth) / 2), top: Math.floor((deviceHeight - boxHeight) / 2),
      };
      for (const screen of ['the start screen', 'the farewell']) {
        if (screen === 'the farewell') {
          await page.evaluate(() => { vgaintro.keyAt(5); vgaintro.start(); });
          await waitFor(page, () => vgaintro.state === 'ended', 3000, 'the end of the show');
          // The controls show for a moment at the end; then only the picture is there.
          await sleep(3200);
        }
        // The prompt's cursor blinks: the screenshot shows one of the pictures the page showed
        // while it was taken.
        await page.evaluate(() => {
          window.shownWhileShot = [vgaintro.shownPicture()];
          window.watchShown = () => {
            if (!window.shownWhileShot.includes(vgaintro.shownPicture())) {
              window.shownWhileShot.push(vgaintro.shownPicture());
            }
            if (window.watchShown) requestAnimationFrame(window.watchShown);
          };
          requestAnimationFrame(window.watchShown);
        });
        const shot = readPng(await page.screenshot({ type: 'png' }));
        const shown = (await page.evaluate(`(() => { window.watchShown = null;
          return window.shownWhileShot.map((picture) => (${TO_BASE64})(picture.data)); })()`))
          .map((text) => fromBase64(text, Uint8Array));
        assert.equal(shot.width, deviceWidth);
        assert.equal(shot.height, deviceHeight);
        for (let y = 0; y < deviceHeight; ++y) {
          for (let x = 0; x < deviceWidth; ++x) {
            const inside = x >= box.left && x < box.left + box.width && y >= box.top && y < box.top + box.height;
            const i = 4 * (y * deviceWidth + x);
            if (!inside && (shot.rgba[i] | shot.rgba[i + 1] | shot.rgba[i + 2]) !== 0) {
              assert.fail(`${screen}: (${x}, ${y}) outside the 4:3 box is not black`);
            }
          }
        }
        let bad = [];
        for (const picture of shown) {
          bad = unsharpPixels(shot, picture, box);
          if (bad.length === 0) break;
        }
        assert.deepEqual(bad.slice(0, 3), [], `${screen}: ${bad.length} pixels are not the sharp picture's`);
        // The picture's text is there (a blank box would pass the rule above)...
        const [first] = shown;
        assert.ok(first.some((value, i) => i % 4 !== 3 && value !== 0), `${screen}: the picture is black`);
        // ...and a blurred enlargement would not pass it.
        const blurred = unsharpPixels(blurredShot(first, box, deviceWidth, deviceHeight), first, box);
        assert.ok(blurred.length > 1000, `${screen}: a blurred picture breaks the rule in only ${blurred.length} pixels`);
      }
      await closePlayer(page);
    });
  }
});

// In the page: whether the picture shown is picture(pass), and where the show stands.
const SHOWN_IS_PICTURE = `async (pass) => {
  const expected = (await vgaintro.picture(pass)).data;
  const shown = vgaintro.shownPicture().data;
  return expected.every((value, i) => value === shown[i]);
}`;
const standing = (page) => page.evaluate(() => ({
  state: vgaintro.state, position: vgaintro.position, pass: vgaintro.pass,
  soundTime: vgaintro.soundTime, time: vgaintro.time,
  line: document.getElementById('paused-line').textContent,
}));

// Where a playing show stands `ms` of wall time after `from`: about as many passes on as that
// time holds, with the sound at the picture's moment.
async function assertPlaysOnFrom(page, from, ms, what) {
  const start = Date.now();
  await sleep(ms);
  const now = await standing(page);
  const seconds = (Date.now() - start) / 1000;
  const expected = from + FRAME_RATE * seconds;
  assert.equal(now.state, 'playing', what);
  assert.ok(Math.abs(now.position - expected) <= 10,
    `${what}: position ${now.position} after ${seconds.toFixed(2)} s from ${from} (expected ${expected.toFixed(0)})`);
  assert.ok(Math.abs(now.soundTime - now.time) < 0.03,
    `${what}: the sound at ${now.soundTime.toFixed(3)} s, the picture at ${now.time.toFixed(3)} s`);
}

describe('pause, step and the timeline', () => {
  test('Pause holds the picture and the sound; steps show picture(P); keys while paused are the page\'s; resume goes on', async () => {
    const page = await openPlayer();
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.pass > 140, 4000, 'pass 140');
    await page.keyboard.press('Pause');
    assert.equal(await page.evaluate(() => vgaintro.paused), true);
    const held = await standing(page);
    const heldPicture = await page.evaluate(`(${TO_BASE64})(vgaintro.shownPicture().data)`);
    assert.equal(held.line, `paused, pass ${held.position}`);
    // A key that would end the show is the page's while paused.
    await page.keyboard.press('KeyQ');
    await sleep(1000);
    assert.deepEqual(await standing(page), held, 'the show moved while paused');
    assert.equal(await page.evaluate(`(${TO_BASE64})(vgaintro.shownPicture().data)`), heldPicture);

    const n = held.position;
    const steps = [
      [['ArrowRight'], n + 1], [['Period'], n + 2], [['ArrowLeft'], n + 1], [['Comma'], n],
      [['Shift', 'ArrowRight'], n + 70], [['Shift', 'ArrowLeft'], n], [['Home'], 0],
      [['ArrowLeft'], 0], [['End'], LAST_PASS], [['ArrowRight'], LAST_PASS], [['Home'], 0],
      [['Shift', 'ArrowRight'], 70],
    ];
    for (const [keys, position] of steps) {
      for (const key of keys) await page.keyboard.down(key);
      for (const key of [...keys].reverse()) await page.keyboard.up(key);
      const now = await standing(page);
      assert.equal(now.position, position, `after ${keys.join('+')}`);
      assert.equal(now.state, 'paused');
      assert.equal(now.line, `paused, pass ${position}`);
      // The picture at position P is the one right after pass P-1 (the start screen's place,
      // pass 0, has the first status check still to come: the power-on screen).
      if (position > 0) {
        assert.ok(await page.evaluate(`(${SHOWN_IS_PICTURE})(${position - 1})`),
          `after ${keys.join('+')}: the picture is not picture(${position - 1})`);
      }
    }
    await page.keyboard.press('Space');
    await sleep(1000);
    const resumed = await standing(page);
    assert.equal(resumed.state, 'playing');
    assert.ok(resumed.position > 70 + 50 && resumed.position < 70 + 90, `position ${resumed.position} a second after resuming at 70`);
    assert.ok(Math.abs(resumed.soundTime - resumed.position / FRAME_RATE) < 0.1,
      `the sound at ${resumed.soundTime.toFixed(3)} s, the picture at pass ${resumed.position}`);
    await closePlayer(page);
  });

  test('a click on the timeline seeks to the pass under it, paused or playing', async () => {
    const page = await openPlayer();
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.pass > 10, 3000, 'pass 10');
    // Paused twice, then a far jump and a near one while playing.
    for (const [share, paused] of [[0.5, true], [0.8, true], [0.25, false], [0.27, false]]) {
      if (paused) await page.evaluate(() => vgaintro.pause());
      await page.mouse.move(600, 700);
      const box = await page.$eval('#timeline', (element) => {
        const r = element.getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      });
      const x = Math.round(box.left + share * box.width);
      await page.mouse.click(x, box.top + box.height / 2);
      await sleep(100);
      const under = ((x - box.left) / box.width) * LAST_PASS;
      const now = await standing(page);
      assert.equal(now.state, paused ? 'paused' : 'playing');
      if (paused) {
        assert.ok(Math.abs(now.position - under) <= 1, `position ${now.position}, the click at pass ${under.toFixed(1)}`);
        assert.ok(await page.evaluate(`(${SHOWN_IS_PICTURE})(${now.position - 1})`));
        await page.evaluate(() => vgaintro.resume());
      } else {
        // Playing, the show goes on from there, picture and sound together: a second after the
        // click, a second of the show further on (a show standing still, or running twice as
        // fast, fails this).
        await sleep(900);
        const later = await standing(page);
        const expected = under + FRAME_RATE;
        assert.ok(Math.abs(later.position - expected) <= 10,
          `position ${later.position} a second after the click at pass ${under.toFixed(1)}`);
        assert.ok(Math.abs(later.soundTime - later.time) < 0.03,
          `the sound at ${later.soundTime.toFixed(3)} s, the picture at ${later.time.toFixed(3)} s`);
      }
    }
    await closePlayer(page);
  });
});

describe('moves while playing', () => {
  test('a jump while playing goes on from there, near the start, in the middle and near the end', async () => {
    const page = await openPlayer();
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.state === 'playing' && vgaintro.pass > 30, 3000, 'the show to start');
    for (const target of [150, 2000, 7000]) {
      await page.evaluate((pass) => vgaintro.seek(pass), target);
      await assertPlaysOnFrom(page, target, 1000, `seek(${target})`);
    }
    await closePlayer(page);
  });

  test('a pause, a jump while paused and a resume go on from the jump', async () => {
    const page = await openPlayer();
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.pass > 30, 3000, 'the show to start');
    await page.evaluate(() => { vgaintro.pause(); vgaintro.seek(3000); });
    await sleep(300);
    assert.equal((await standing(page)).position, 3000);
    await page.evaluate(() => vgaintro.resume());
    await assertPlaysOnFrom(page, 3000, 1000, 'pause, seek(3000), resume');
    await closePlayer(page);
  });

  test('the time a plain pause lasts is not in the show\'s clock', async () => {
    const page = await openPlayer();
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.pass > 100, 4000, 'pass 100');
    const held = await page.evaluate(() => { vgaintro.pause(); return vgaintro.position; });
    await sleep(1200);
    assert.equal((await standing(page)).position, held, 'the show moved while paused');
    await page.evaluate(() => vgaintro.resume());
    await assertPlaysOnFrom(page, held, 1000, 'a second after a pause of 1.2 s');
    await closePlayer(page);
  });

  test('seek() before the show has started says so', async () => {
    const page = await openPlayer();
    const said = await page.evaluate(() => { try { vgaintro.seek(100); return 'nothing said'; } catch (e) { return e.message; } });
    assert.match(said, /waiting/);
    await closePlayer(page);
  });
});

// The worklet's fades, rendered offline: the show's sound from the native WAV, paused, resumed
// and made to jump at known samples. Sample i of a fade out is scaled by (F - i) / F, of a fade in
// by i / F (F the live show's fade), as the window's device does it; a fade out reads the samples
// still queued without using them up, and past them holds the last.
describe('the sound worklet\'s fades', () => {
  const RENDER = 48000;
  const K = 100 * 128; // a render quantum's boundary, where the offline clock is stopped
  const R = 200 * 128;
  // In the page: renders `RENDER` samples of the worklet given the sound `first`, with `at(k)`
  // messages posted while the clock is held at sample k: [k, [messages or 'second-sound']].
  const RENDER_WORKLET = `async (first, second, events, total) => {
    const context = new OfflineAudioContext(1, total, 48000);
    const worklet = document.getElementById('sound-worklet').textContent;
    await context.audioWorklet.addModule('data:text/javascript;base64,' + btoa(worklet));
    const node = new AudioWorkletNode(context, 'vgaintro-speaker',
      { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
        processorOptions: { fadeSamples: vgaintro.facts.fadeSamples } });
    node.connect(context.destination);
    const send = (sound) => {
      for (let at = 0; at < sound.length; at += 1000) {
        node.port.postMessage(Float32Array.from(sound.slice(at, at + 1000), (v) => v / 32768));
      }
    };
    const settle = () => new Promise((done) => setTimeout(done, 100));
    node.port.postMessage({ epoch: 1, reset: 0 });
    send(first);
    for (const [sample, messages] of events) {
      context.suspend(sample / 48000).then(async () => {
        for (const message of messages) {
          if (message === 'second-sound') send(second);
          else node.port.postMessage(message);
        }
        await settle();
        context.resume();
      });
    }
    await settle();
    const rendered = (await context.startRendering()).getChannelData(0);
    return (${TO_BASE64})(Int16Array.from(rendered, (v) => Math.round(v * 32768)));
  }`;
  const render = async (page, first, second, events) => fromBase64(await page.evaluate(
    `(${RENDER_WORKLET})(${JSON.stringify(first)}, ${JSON.stringify(second)}, ${JSON.stringify(events)}, ${RENDER})`),
  Int16Array);
  // The first sample (from `from` to `to`) where `got` is not `expected(i)` within one step.
  const firstDifference = (got, expected, from, to) => {
    for (let i = from; i < to; ++i) {
      if (Math.abs(got[i] - expected(i)) > 1) return `sample ${i}: ${got[i]}, expected ${expected(i)}`;
    }
    return null;
  };

  test('a pause fades out over the queued samples, stands still, and resume fades back in from there', async () => {
    const page = await openPlayer();
    const F = (await page.evaluate(() => vgaintro.facts)).fadeSamples;
    const sound = Array.from(nativeWav.subarray(200000, 248000));
    assert.ok(sound.slice(K, K + F).some((v) => Math.abs(v) > 1000), 'no sound where the fade falls');
    const got = await render(page, sound, [], [[K, [{ epoch: 2, paused: true }]], [R, [{ epoch: 3, paused: false }]]]);
    const expected = (i) => {
      if (i < K) return sound[i];
      if (i < K + F) return Math.round((sound[i] * (F - (i - K))) / F);
      if (i < R) return 0;
      const j = i - R; // play goes on from sample K, fading in
      return j < F ? Math.round((sound[K + j] * j) / F) : sound[K + j];
    };
    assert.equal(firstDifference(got, expected, 0, RENDER), null);
    await closePlayer(page);
  });

  test('a jump fades out what was playing and fades the new place in, even with nothing queued', async () => {
    const page = await openPlayer();
    const F = (await page.evaluate(() => vgaintro.facts)).fadeSamples;
    const sound = Array.from(nativeWav.subarray(200000, 248000));
    const elsewhere = Array.from(nativeWav.subarray(600000, 630000));
    const jump = [{ epoch: 2, paused: true }, { epoch: 3, reset: 600000, jump: true, paused: false }, 'second-sound'];
    // With the old place's sound still queued...
    let got = await render(page, sound, elsewhere, [[K, jump]]);
    const fadedIn = (i) => {
      const j = i - K - F;
      return j < F ? Math.round((elsewhere[j] * j) / F) : elsewhere[j];
    };
    let expected = (i) => (i < K ? sound[i] : i < K + F ? Math.round((sound[i] * (F - (i - K))) / F) : fadedIn(i));
    assert.equal(firstDifference(got, expected, 0, K + F + elsewhere.length), null, 'with sound queued');
    // ...and with none (the page held up by the jump's replay): the last sample held and faded.
    got = await render(page, sound.slice(0, K), elsewhere, [[K, jump]]);
    expected = (i) => (i < K ? sound[i] : i < K + F ? Math.round((sound[K - 1] * (F - (i - K))) / F) : fadedIn(i));
    assert.equal(firstDifference(got, expected, 0, K + F + elsewhere.length), null, 'with nothing queued');
    await closePlayer(page);
  });
});

describe('on a phone', () => {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const views = [['portrait', phone], ['landscape', { ...phone, width: 844, height: 390 }],
    ['the narrowest', { ...phone, width: 320, height: 568 }]];
  // The boxes of the controls that show, and the picture's, in CSS pixels.
  const boxes = (page) => page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { id: element.id || element.className, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const shown = [...document.getElementById('controls').children]
      .filter((element) => getComputedStyle(element).display !== 'none');
    return {
      visible: document.getElementById('controls').classList.contains('visible'),
      controls: shown.map(box),
      screen: box(document.getElementById('screen')),
    };
  });
  for (const [name, view] of views) {
    test(`${name}: a tap starts the show, another shows every control inside the screen, and End ends it with the farewell`, async () => {
      const page = await openPlayer(view);
      await page.touchscreen.tap(view.width / 2, view.height / 3);
      await waitFor(page, () => vgaintro.state === 'playing' && vgaintro.pass > 20, 3000, 'the show to start');
      const seen = await boxes(page);
      // The picture is as large as the screen allows, at 4:3.
      const width = Math.min(view.width, (view.height * 4) / 3);
      assert.ok(Math.abs(seen.screen.right - seen.screen.left - width) <= 1,
        `the picture is ${seen.screen.right - seen.screen.left} wide in ${view.width} x ${view.height}`);
      await page.touchscreen.tap(view.width / 2, view.height / 3);
      await sleep(400);
      const tapped = await boxes(page);
      assert.ok(tapped.visible, 'a tap did not show the controls');
      assert.equal(await page.evaluate(() => vgaintro.state), 'playing', 'the tap reached the program');
      for (const control of tapped.controls) {
        assert.ok(control.left >= 0 && control.top >= 0 && control.right <= view.width &&
          control.bottom <= view.height, `${control.id} at ${JSON.stringify(control)} is off the screen`);
      }
      assert.ok(tapped.controls.some((control) => control.id === 'end'), 'no End control');
      const end = await page.$eval('#end', (element) => {
        const r = element.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.touchscreen.tap(end.x, end.y);
      await waitFor(page, () => vgaintro.state === 'ended', 3000, 'the end of the show');
      const ended = await page.evaluate(() => ({ code: vgaintro.exitCode, text: vgaintro.screenText() }));
      assert.equal(ended.code, 0);
      assert.ok(ended.text.some((row) => row.trim() === 'Please come again!'), ended.text.join('\n'));
      await closePlayer(page);
    });
  }
});

describe('a link to a moment', () => {
  // Opens the page at `fragment`, starts it with a click and pauses it at once: where it stands.
  const startedAt = async (fragment) => {
    const page = await openPlayer(undefined, null, `${pageUrl}${fragment}`);
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.state === 'playing', 3000, 'the show to start');
    const position = await page.evaluate(() => { vgaintro.pause(); return vgaintro.position; });
    return { page, position };
  };

  test('#pass=4262 starts the show there, exactly: the picture is picture(4261) as the show goes on', async () => {
    const { page, position } = await startedAt('#pass=4262');
    assert.ok(position >= 4262 && position <= 4262 + 15, `position ${position}`);
    assert.ok(await page.evaluate(`(${SHOWN_IS_PICTURE})(${position - 1})`), `the picture is not picture(${position - 1})`);
    await closePlayer(page);
  });

  test('#t=42.8 starts at the pass of 42.8 s, 3000', async () => {
    const { page, position } = await startedAt('#t=42.8');
    assert.ok(position >= 3000 && position <= 3000 + 15, `position ${position}`);
    await closePlayer(page);
  });

  test('a bad pass is said on the start screen, and the show starts at 0', async () => {
    for (const fragment of ['#pass=99999', '#pass=abc', '#t=-3']) {
      const page = await openPlayer(undefined, null, `${pageUrl}${fragment}`);
      // The note, in yellow on the start screen's row 16.
      const yellow = await page.evaluate(() => {
        const d = vgaintro.shownPicture().data;
        let n = 0;
        for (let y = 16 * 16; y < 17 * 16; ++y) {
          for (let x = 0; x < 720; ++x) {
            const i = 4 * (y * 720 + x);
            if (d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 85) ++n;
          }
        }
        return n;
      });
      assert.ok(yellow > 500, `${fragment}: no note on the start screen (${yellow} dots)`);
      await page.mouse.click(640, 480);
      await waitFor(page, () => vgaintro.state === 'playing', 3000, 'the show to start');
      const position = await page.evaluate(() => { vgaintro.pause(); return vgaintro.position; });
      assert.ok(position <= 15, `${fragment}: started at ${position}`);
      await closePlayer(page);
    }
  });

  test('the link copied at a moment opens the show at the same pass', async () => {
    const page = await openPlayer();
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.state === 'playing', 3000, 'the show to start');
    await page.evaluate(() => { vgaintro.pause(); vgaintro.seek(2500); });
    await page.mouse.move(600, 700);
    await page.click('#link');
    await sleep(200);
    // From a file:// page the clipboard is refused: the link is shown to copy.
    const link = await page.$eval('#link-shown', (element) => element.value);
    assert.match(link, /#pass=2500$/);
    await closePlayer(page);
    const { page: opened, position } = await startedAt(link.slice(link.indexOf('#')));
    assert.ok(position >= 2500 && position <= 2515, `the link opened at ${position}`);
    await closePlayer(opened);
  });
});

describe('the look and the speaker', () => {
  test('#look=crt draws the monitor\'s look over the exact picture, the same each time', async () => {
    const shots = {};
    for (const look of ['sharp', 'crt']) {
      const page = await openPlayer(undefined, null, `${pageUrl}#pass=2000&look=${look}`);
      await page.mouse.click(640, 480);
      await waitFor(page, () => vgaintro.state === 'playing', 3000, 'the show to start');
      await page.evaluate(() => { vgaintro.pause(); vgaintro.seek(2000); });
      await sleep(3000); // the controls fade away
      assert.ok(await page.evaluate(`(${SHOWN_IS_PICTURE})(1999)`), `${look}: the machine's picture is not picture(1999)`);
      shots[look] = [readPng(await page.screenshot({ type: 'png' })), readPng(await page.screenshot({ type: 'png' }))];
      await closePlayer(page);
    }
    const differing = (a, b) => a.rgba.reduce((n, v, i) => n + (v !== b.rgba[i] ? 1 : 0), 0);
    assert.equal(differing(shots.crt[0], shots.crt[1]), 0, 'the look is not the same each time');
    assert.ok(differing(shots.crt[0], shots.sharp[0]) > 100000, 'the look changes nothing');
  });

  test('#speaker=cone: the live sound is the native --speaker cone --wav\'s, sample for sample', async () => {
    const page = await openPlayer(undefined, recordWorkletSound, `${pageUrl}#speaker=cone`);
    await page.mouse.click(640, 480);
    await waitFor(page, () => vgaintro.pass > 200, 6000, 'pass 200');
    const played = fromBase64(await page.evaluate(`(() => {
      const blocks = window.soundToWorklet;
      const all = new Int16Array(blocks.reduce((sum, block) => sum + block.length, 0));
      let at = 0;
      for (const block of blocks) { all.set(block, at); at += block.length; }
      return (${TO_BASE64})(all);
    })()`), Int16Array);
    assert.ok(played.length > 2 * 48000, `only ${played.length} samples`);
    const differs = played.findIndex((value, i) => value !== nativeConeWav[i]);
    assert.equal(differs, -1, `sample ${differs} differs from the native cone WAV's`);
    assert.ok(played.some((value, i) => value !== nativeWav[i]), 'the cone changed nothing');
    await closePlayer(page);
  });
});
