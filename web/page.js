// The web player's page: a host of the machine like the window. Between animation frames it
// steps the machine (web/player.cpp) up to the moment the audio clock will play about 60 ms
// from now, hands the sound made on the way to the audio worklet, and shows the newest frame
// whose moment is being heard. The person's keys go to the program; the page's own controls
// never reach it. window.vgaintro is the page's API for scripts and tests (README).
'use strict';

(() => {
  const WIDTH = 720;
  const HEIGHT = 400;
  // The most a picture is enlarged by whole numbers before the smooth step.
  const MAX_PRESCALE = 8;
  // Replays work in slices of real time, leaving the page room to play between them.
  const REPLAY_SLICE_MS_PLAYING = 8;
  const REPLAY_SLICE_MS_IDLE = 40;
  const CONTROLS_HIDE_MS = 2500;
  const RESUME_WAIT_MS = 500;

  // What the page knows of the show and its machine, from the machine's module (readFacts):
  // the last pass, the scenes, the rates, the sound's fade, the key numbers by
  // KeyboardEvent.code.
  let facts = null;
  // The sound is made this far ahead of what is heard: enough for a frame's burst and the
  // worklet's quantum, small enough that the picture follows closely (the window's 60 ms).
  let leadSamples = 0;
  // When no audio clock runs, the wall clock leads; after a stall longer than this it moves on
  // from where the show was instead of rushing.
  let maxLagSamples = 0;

  function readFacts(module) {
    const namedKeys = {};
    for (let i = 0; i < module._page_key_count(); ++i) {
      namedKeys[module.UTF8ToString(module._page_key_code(i))] = module._page_key_number(i);
    }
    const scenes = [];
    for (let scene = 0; scene < module._scene_count(); ++scene) {
      scenes.push({ name: module.UTF8ToString(module._scene_name(scene)),
        firstPass: module._scene_first_pass(scene) });
    }
    return {
      lastPass: module._last_pass(),
      scenes,
      framesPerSecond: module._frame_rate(),
      passesPerSecond: module._passes_per_second_(),
      sampleRate: module._sample_rate(),
      fadeSamples: module._sound_fade_samples(),
      namedKeys,
      printableKey: module._printable_key_number(),
    };
  }
  // The unshifted symbol of a key by its place (the US layout), for Ctrl and Alt with it.
  const KEY_SYMBOLS = {
    Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\', Semicolon: ';',
    Quote: "'", Backquote: '`', Comma: ',', Period: '.', Slash: '/', Space: ' ',
  };
  const MODIFIER_KEYS = new Set([
    'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock', 'ScrollLock',
    'Fn', 'FnLock', 'Hyper', 'Super', 'Symbol', 'SymbolLock',
  ]);

  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const screenContext = screen.getContext('2d', { alpha: false });
  const controls = document.getElementById('controls');
  const fullscreenButton = document.getElementById('fullscreen');
  const muteButton = document.getElementById('mute');
  const againButton = document.getElementById('again');
  const lookButton = document.getElementById('look');
  const speakerButton = document.getElementById('speaker');
  const linkButton = document.getElementById('link');
  const linkShown = document.getElementById('link-shown');
  const crtLook = new vgaintroCrtLook.CrtLook();
  const endButton = document.getElementById('end');
  const clockLabel = document.getElementById('clock');
  const pauseButton = document.getElementById('pause');
  const timeline = document.getElementById('timeline');
  const timelineDone = document.getElementById('timeline-done');
  const timelineHead = document.getElementById('timeline-head');
  const pausedLine = document.getElementById('paused-line');
  const statusLabel = document.getElementById('status');
  const inspectButton = document.getElementById('inspect');
  const inspectorPanel = document.getElementById('inspector');
  const inspectorText = document.getElementById('inspector-text');
  const inspectorGraphics = document.getElementById('inspector-graphics');
  const inspectorContext = inspectorGraphics.getContext('2d', { alpha: false });
  const splitMarker = document.getElementById('split-marker');
  // The inspector takes at most this share of the page's width, and no more than it needs.
  const INSPECTOR_SHARE = 0.5;
  const INSPECTOR_MAX_WIDTH = 780;

  // The picture at one pixel per dot, then enlarged by whole numbers with nearest neighbour.
  const source = document.createElement('canvas');
  source.width = WIDTH;
  source.height = HEIGHT;
  const sourceContext = source.getContext('2d', { alpha: false });
  const prescaled = document.createElement('canvas');
  const prescaledContext = prescaled.getContext('2d', { alpha: false });
  let shownPicture = null;
  // What the page's address asks for (readAddress), and the look and the speaker now.
  let address = { pass: 0, note: '', look: 'sharp', speaker: 'flat' };
  let look = 'sharp';
  let speaker = 'flat';
  let shownPictureCopy = null;

  // The machine the person watches, and the one for the replays (made when first needed).
  let live = null;
  let replayInstance = null;
  let replayQueue = Promise.resolve();
  let keyAtPass = null;

  // 'waiting' (the start screen), 'starting' (the sound being started), 'playing', 'paused',
  // 'ended'.
  let state = 'waiting';
  let startKey = null;
  let muted = false;
  // The inspector (F12): open or not, and what it shows with the picture now.
  let inspecting = false;
  let inspection = null; // { text, splitLine }

  // The sound: the context, the worklet and what it last said.
  let audio = null;
  let audioReady = null;
  let audioClock = false; // this show follows the audio clock (else the wall clock, silent)
  // Counts the shows, pauses, resumes and jumps: what the worklet said before the latest is
  // no news.
  let epoch = 0;
  // A place on the timeline a drag asked for, gone to at the next animation frame.
  let timelinePass = null;
  let dragging = false;
  let sentSamples = 0; // samples of the show handed to the worklet
  let playedReport = { played: 0, frame: 0 };
  let playedSample = 0; // the sample the worklet plays now
  let heardSample = 0; // the sample at the loudspeaker now
  // The wall clock, when no audio clock runs: sample = (now - wallAnchor) * 48.
  let wallAnchor = null;
  let endStatusShown = false;

  // --- drawing ---

  // The largest 4:3 box in the stage, in device pixels, drawn one canvas pixel per screen pixel.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const asideWidth = inspecting
      ? Math.min(Math.round(stage.clientWidth * INSPECTOR_SHARE), INSPECTOR_MAX_WIDTH) : 0;
    inspectorPanel.style.width = `${asideWidth}px`;
    const stageWidth = Math.round((stage.clientWidth - asideWidth) * ratio);
    const stageHeight = Math.round(stage.clientHeight * ratio);
    let width = stageWidth;
    let height = stageHeight;
    if (stageWidth * 3 > stageHeight * 4) {
      width = Math.floor((stageHeight * 4) / 3);
    } else {
      height = Math.floor((stageWidth * 3) / 4);
    }
    width = Math.max(width, 1);
    height = Math.max(height, 1);
    const left = Math.floor((stageWidth - width) / 2);
    const top = Math.floor((stageHeight - height) / 2);
    screen.width = width;
    screen.height = height;
    screen.style.left = `${left / ratio}px`;
    screen.style.top = `${top / ratio}px`;
    screen.style.width = `${width / ratio}px`;
    screen.style.height = `${height / ratio}px`;
    pausedLine.style.left = screen.style.left;
    pausedLine.style.top = screen.style.top;
    const sx = Math.min(Math.max(Math.ceil(width / WIDTH), 1), MAX_PRESCALE);
    const sy = Math.min(Math.max(Math.ceil(height / HEIGHT), 1), MAX_PRESCALE);
    prescaled.width = WIDTH * sx;
    prescaled.height = HEIGHT * sy;
    if (shownPicture) draw(shownPicture);
    placeSplitMarker();
  }

  // --- the inspector ---

  // A thin line over the picture where the split's lower region begins.
  function placeSplitMarker() {
    if (!inspecting || !inspection || inspection.splitLine < 0) {
      splitMarker.style.display = 'none';
      return;
    }
    const top = parseFloat(screen.style.top) || 0;
    const height = parseFloat(screen.style.height) || 0;
    splitMarker.style.display = 'block';
    splitMarker.style.left = screen.style.left;
    splitMarker.style.width = screen.style.width;
    splitMarker.style.top = `${top + (inspection.splitLine * height) / HEIGHT}px`;
  }

  // The machine's panel: its text into the page's text, its graphics (the memory map and the
  // write strip, right of the text) onto the canvas.
  function showInspection() {
    const text = live.UTF8ToString(live._live_inspector_text());
    inspection = { text, splitLine: live._live_split_line() };
    inspectorText.textContent = text;
    const width = live._inspector_width();
    const height = live._inspector_height();
    const left = live._inspector_text_width();
    const pointer = live._live_inspector_panel();
    const graphics = new ImageData(width - left, height);
    for (let y = 0; y < height; ++y) {
      const row = pointer + (y * width + left) * 4;
      graphics.data.set(live.HEAPU8.subarray(row, row + (width - left) * 4), y * (width - left) * 4);
    }
    inspectorGraphics.width = width - left;
    inspectorGraphics.height = height;
    inspectorContext.putImageData(graphics, 0, 0);
    placeSplitMarker();
  }

  function setInspecting(value) {
    inspecting = value;
    stage.classList.toggle('inspecting', inspecting);
    inspectButton.setAttribute('aria-pressed', String(inspecting));
    if (!inspecting) inspection = null;
    if (live && showing()) {
      live._live_inspect(inspecting ? 1 : 0);
      if (inspecting && live._live_inspector_update()) showInspection();
    }
    layout();
    stage.focus();
  }

  // Sharp at any size: nearest neighbour to whole multiples of each dot, then one smooth step
  // down to the box, so a dot's edge blends over at most one screen pixel.
  function draw(picture) {
    shownPicture = picture;
    sourceContext.putImageData(picture, 0, 0);
    prescaledContext.imageSmoothingEnabled = false;
    prescaledContext.drawImage(source, 0, 0, prescaled.width, prescaled.height);
    if (look === 'crt') {
      crtLook.draw(screenContext, prescaled, source, 0, 0, screen.width, screen.height);
      return;
    }
    screenContext.imageSmoothingEnabled = true;
    screenContext.imageSmoothingQuality = 'low';
    screenContext.drawImage(prescaled, 0, 0, screen.width, screen.height);
  }

  // --- the address: a link to a moment, the look and the speaker ---

  // The page's address may name where the show starts and how it looks and sounds:
  // #pass=4262 (or #t=60.8, seconds of the show, to the nearest pass), look=crt, speaker=cone,
  // joined by &. A pass that is not one is said on the start screen, and the show starts at 0.
  function readAddress() {
    const fragment = new URLSearchParams(location.hash.replace(/^#/, ''));
    const wanted = { pass: 0, note: '', look: 'sharp', speaker: 'flat' };
    const named = fragment.has('pass') ? ['pass', fragment.get('pass')]
      : fragment.has('t') ? ['t', fragment.get('t')] : null;
    if (named) {
      const [name, text] = named;
      const value = Number(text);
      const pass = name === 'pass' ? value : Math.round(value * facts.framesPerSecond);
      const whole = name === 'pass' ? /^\d+$/.test(text) : /^\d+(\.\d+)?$/.test(text);
      if (whole && pass >= 0 && pass <= facts.lastPass) {
        wanted.pass = pass;
      } else {
        const last = name === 'pass' ? facts.lastPass
          : (facts.lastPass / facts.framesPerSecond).toFixed(1);
        wanted.note = `#${name}=${text.slice(0, 12)} is not from 0 to ${last}: the show starts at 0`;
      }
    }
    if (fragment.get('look') === 'crt') wanted.look = 'crt';
    if (fragment.get('speaker') === 'cone') wanted.speaker = 'cone';
    return wanted;
  }

  // The page's own address at the moment shown, with the look and the speaker as they are.
  function linkToHere() {
    const parts = [`pass=${position()}`];
    if (look === 'crt') parts.push('look=crt');
    if (speaker === 'cone') parts.push('speaker=cone');
    return `${location.href.replace(/#.*$/, '')}#${parts.join('&')}`;
  }

  // Copies the link to the clipboard; where the browser refuses that, it is shown to copy by hand.
  async function copyLink() {
    const link = linkToHere();
    linkShown.value = link;
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch {
      // no clipboard here (a file:// page, a refused permission): the link is shown
    }
    linkButton.textContent = copied ? 'Link copied' : 'Link';
    linkShown.classList.toggle('shown', !copied);
    if (!copied) linkShown.select();
    showControls();
  }

  function setLook(value) {
    look = value;
    lookButton.textContent = look === 'crt' ? 'Look: CRT' : 'Look: sharp';
    lookButton.setAttribute('aria-pressed', String(look === 'crt'));
    if (shownPicture) draw(shownPicture);
  }

  function setSpeaker(value) {
    speaker = value;
    speakerButton.textContent = speaker === 'cone' ? 'Speaker: cone' : 'Speaker: flat';
    speakerButton.setAttribute('aria-pressed', String(speaker === 'cone'));
    if (live && showing()) live._live_speaker(speaker === 'cone' ? 1 : 0);
  }

  // The module's picture() where it is, in the module's memory (which may move as it grows).
  function pictureInModule(module) {
    const pointer = module._picture();
    return module.HEAPU8.subarray(pointer, pointer + WIDTH * HEIGHT * 4);
  }

  // The module's picture() as an ImageData of its own.
  function pictureOf(module) {
    return new ImageData(new Uint8ClampedArray(pictureInModule(module)), WIDTH, HEIGHT);
  }

  // The live module's picture, into the one ImageData the screen is drawn from.
  const frameBuffer = new ImageData(WIDTH, HEIGHT);
  function drawLivePicture() {
    frameBuffer.data.set(pictureInModule(live));
    draw(frameBuffer);
    // What shownPicture() gives is a copy of its own, made when it is asked for.
    shownPictureCopy = null;
  }

  // --- sound ---

  async function setUpAudio() {
    try {
      const context = new AudioContext({ sampleRate: facts.sampleRate, latencyHint: 'interactive' });
      // Nothing is heard before the person starts the show.
      if (context.state === 'running') await context.suspend();
      const worklet = document.getElementById('sound-worklet').textContent;
      await context.audioWorklet.addModule(
        `data:text/javascript;base64,${btoa(unescape(encodeURIComponent(worklet)))}`);
      const node = new AudioWorkletNode(context, 'vgaintro-speaker', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
        processorOptions: { fadeSamples: facts.fadeSamples },
      });
      const gain = context.createGain();
      gain.gain.value = muted ? 0 : 1;
      node.connect(gain).connect(context.destination);
      // What the worklet said of an earlier show is no news.
      node.port.onmessage = (event) => {
        if (event.data.epoch === epoch) playedReport = event.data;
      };
      audio = { context, node, gain };
    } catch (error) {
      console.warn(`vgaintro: no sound (${error})`);
      audio = null;
    }
  }

  function audioRunning() {
    return audio !== null && audio.context.state === 'running';
  }

  // The show's sample the worklet is playing now: what it has played, carried on by the audio
  // clock since it said so. Without an audio clock, the wall clock.
  function playingSample() {
    let sample;
    // Once the program has ended and its last sound is played, the wall clock carries on.
    const drained = live._live_ended() && playedReport.played >= sentSamples;
    if (audioClock && audioRunning() && !drained) {
      const frame = audio.context.currentTime * facts.sampleRate;
      sample = playedReport.played + Math.max(0, frame - playedReport.frame);
      sample = Math.min(sample, sentSamples);
      wallAnchor = null;
    } else {
      const now = performance.now();
      if (wallAnchor === null) wallAnchor = now - (playedSample * 1000) / facts.sampleRate;
      sample = ((now - wallAnchor) * facts.sampleRate) / 1000;
      if (!live._live_ended() && sample > sentSamples + maxLagSamples) {
        wallAnchor = now - (sentSamples * 1000) / facts.sampleRate;
        sample = sentSamples;
      }
    }
    return Math.max(sample, playedSample);
  }

  // What the output adds after the worklet before a sample reaches the loudspeaker.
  function outputLatencySamples() {
    if (!audioClock || !audioRunning()) return 0;
    const context = audio.context;
    return (context.outputLatency || context.baseLatency || 0) * facts.sampleRate;
  }

  function sendSound() {
    const count = live._live_sample_count();
    sentSamples += count;
    if (!audioClock || count === 0) return;
    const pointer = live._live_samples() >> 1;
    const made = live.HEAP16.subarray(pointer, pointer + count);
    const samples = new Float32Array(count);
    for (let i = 0; i < count; ++i) samples[i] = made[i] / 32768;
    audio.node.port.postMessage(samples, [samples.buffer]);
  }

  // --- the loop ---

  function frame() {
    if (timelinePass !== null) {
      seekTo(timelinePass);
      timelinePass = null;
    }
    if (showing()) {
      if (state === 'playing') {
        playedSample = playingSample();
        heardSample = Math.max(heardSample, playedSample - outputLatencySamples());
        // The worklet is kept this far ahead of what it plays.
        live._live_run(playedSample + leadSamples);
        sendSound();
      }
      showShown();
      if (state === 'playing' && live._live_finished()) showEnd();
      showClock();
    }
    requestAnimationFrame(frame);
  }

  // The picture the live show shows now (the newest frame due at the loudspeaker's moment, or the
  // place a move went to), with the inspector's panel of it.
  function showShown() {
    if (live._live_present(heardSample)) drawLivePicture();
    if (inspecting && live._live_inspector_update()) showInspection();
  }

  function showing() {
    return state === 'playing' || state === 'paused' || state === 'ended';
  }

  // The pass whose status check comes next after the picture shown, as the window counts it.
  function position() {
    return showing() ? live._live_position() : 0;
  }

  // The time and pass, the timeline's head at the position, and the live show's line (the
  // paused line while paused).
  // Only what shows and what changed is written into the page: a change of its text or style
  // costs the browser a new layout, every animation frame.
  const shownTexts = new Map();
  function setText(element, text) {
    if (shownTexts.get(element) === text) return;
    shownTexts.set(element, text);
    element.textContent = text;
  }
  let shownShare = null;
  function showClock() {
    const pass = position();
    if (controls.classList.contains('visible')) {
      const time = showing() ? live._live_time() : 0;
      setText(clockLabel, `pass ${pass} \u00b7 ${time.toFixed(1)} s`);
      const share = `${(100 * pass) / facts.lastPass}%`;
      if (share !== shownShare) {
        shownShare = share;
        timelineDone.style.width = share;
        timelineHead.style.left = share;
      }
    }
    if (state === 'paused' || shownTexts.get(pausedLine)) {
      setText(pausedLine, state === 'paused' ? live.UTF8ToString(live._live_status_line()) : '');
    }
  }

  // --- pause, step and seek: the live show's moves ---

  function tellWorklet(message) {
    ++epoch;
    if (audio) audio.node.port.postMessage({ epoch, ...message });
  }

  function audioFrame() {
    return audio ? audio.context.currentTime * facts.sampleRate : 0;
  }

  // Makes a move of the live show and shows where it went: the picture, the state, and what it
  // asked of the sound, handed on to the worklet in order (a fade out holds the page's clock; a
  // fade in goes on from the sample it stood at, or from the one the show now stands at).
  function move(makeMove) {
    if (state !== 'playing' && state !== 'paused') return;
    makeMove();
    for (;;) {
      const command = live._live_sound_command();
      if (command === 0) break;
      if (command === 1) {
        tellWorklet({ paused: true });
      } else if (command === 2) {
        tellWorklet({ paused: false });
        playedReport = { played: playedSample, frame: audioFrame() };
      } else {
        const sample = live._live_sound_command_sample();
        tellWorklet({ reset: sample, jump: true, paused: false });
        sentSamples = sample;
        playedSample = sample;
        heardSample = sample;
        playedReport = { played: sample, frame: audioFrame() };
      }
      wallAnchor = null;
    }
    const paused = live._live_state() === 1;
    state = paused ? 'paused' : 'playing';
    stage.classList.toggle('paused', paused);
    pauseButton.textContent = paused ? 'Play' : 'Pause';
    showShown();
    showClock();
    showControls();
  }

  function pause() {
    move(() => live._live_pause());
  }

  function resume() {
    move(() => live._live_resume());
  }

  // Goes to pass `pass` of the show, paused or playing.
  function seekTo(pass) {
    move(() => live._live_go_to(Math.round(pass)));
  }

  // While paused the keys are the page's and none reaches the program.
  function keyWhilePaused(event) {
    const stride = event.shiftKey ? facts.passesPerSecond : 1;
    switch (event.code) {
      case 'ArrowRight':
      case 'Period':
        move(() => live._live_step(stride));
        break;
      case 'ArrowLeft':
      case 'Comma':
        move(() => live._live_step(-stride));
        break;
      case 'Home':
        seekTo(0);
        break;
      case 'End':
        seekTo(facts.lastPass);
        break;
      case 'Space':
      case 'Enter':
      case 'NumpadEnter':
        if (!event.repeat) resume();
        break;
      default:
        break;
    }
  }

  // The pass under a point of the timeline.
  function timelinePassAt(clientX) {
    const box = timeline.getBoundingClientRect();
    const share = Math.min(Math.max((clientX - box.left) / box.width, 0), 1);
    return Math.round(share * facts.lastPass);
  }

  function showEnd() {
    state = 'ended';
    const code = live._live_exit_code();
    statusLabel.textContent = `The program ended with exit code ${code}.`;
    document.title = 'vgaintro (ended)';
    if (!endStatusShown) {
      endStatusShown = true;
      showControls();
    }
  }

  async function start() {
    if (state !== 'waiting') return;
    state = 'starting';
    stage.classList.add('started');
    stage.focus();
    await ready;
    await audioReady;
    if (audio && audio.context.state !== 'running') {
      // Without the person's gesture the browser may keep the sound off: then the show plays
      // silent on the wall clock.
      const resumed = audio.context.resume().catch((error) => {
        console.warn(`vgaintro: the sound could not start (${error})`);
      });
      await Promise.race([resumed, new Promise((done) => setTimeout(done, RESUME_WAIT_MS))]);
    }
    beginShow();
  }

  // A show from the pass the page's address names (0 without one), its sound going on from
  // there as --start-at's does.
  function beginShow() {
    audioClock = audioRunning();
    live._set_key_at(keyAtPass === null ? -1 : keyAtPass);
    live._live_start(address.pass, speaker === 'cone' ? 1 : 0);
    const first = live._live_next_sample();
    tellWorklet({ reset: first, paused: false });
    stage.classList.remove('paused');
    pauseButton.textContent = 'Pause';
    sentSamples = first;
    playedSample = first;
    heardSample = first;
    playedReport = { played: first, frame: audioFrame() };
    wallAnchor = null;
    endStatusShown = false;
    statusLabel.textContent = '';
    document.title = 'vgaintro';
    if (inspecting) live._live_inspect(1);
    state = 'playing';
    showClock();
  }

  // The start screen, with what the page has to say of its address.
  function showStartScreen() {
    const length = live.lengthBytesUTF8(address.note) + 1;
    const pointer = live._malloc(length);
    live.stringToUTF8(address.note, pointer, length);
    live._start_screen(pointer);
    live._free(pointer);
    drawLivePicture();
  }

  function playAgain() {
    if (state === 'waiting' || state === 'starting') {
      start();
      return;
    }
    beginShow();
    stage.focus();
  }

  // --- keys, controls, fullscreen ---

  // The modifiers live_key takes: Shift, Ctrl, Alt, the left Alt (not AltGr), Num Lock.
  function modifiersOf(event) {
    const altGraph = event.getModifierState('AltGraph');
    return [event.shiftKey, event.ctrlKey && !altGraph, event.altKey, event.altKey && !altGraph,
      event.getModifierState('NumLock')].map(Number);
  }

  function unshiftedSymbol(event) {
    if (/^[a-zA-Z]$/.test(event.key)) return event.key.toLowerCase();
    const place = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(event.code);
    if (place) return (place[1] || place[2]).toLowerCase();
    return KEY_SYMBOLS[event.code] || null;
  }

  // The characters a DOS keyboard gives for the key go to the program; how many.
  function deliver(event) {
    const modifiers = modifiersOf(event);
    const named = facts.namedKeys[event.code];
    if (named !== undefined) return live._live_key(named, 0, ...modifiers);
    const [, ctrl, , leftAlt] = modifiers;
    const withCtrlOrAlt = ctrl === 1 || leftAlt === 1;
    if (!withCtrlOrAlt && [...event.key].length === 1) return typed(event.key);
    const symbol = unshiftedSymbol(event);
    if (withCtrlOrAlt && symbol) {
      return live._live_key(facts.printableKey, symbol.charCodeAt(0), ...modifiers);
    }
    return 0;
  }

  function typed(text) {
    const length = live.lengthBytesUTF8(text) + 1;
    const pointer = live._malloc(length);
    live.stringToUTF8(text, pointer, length);
    const count = live._live_text(pointer);
    live._free(pointer);
    return count;
  }

  function onKeyDown(event) {
    if (event.isComposing) return;
    // F12 is the page's, as in the window: the inspector.
    if (event.code === 'F12') {
      event.preventDefault();
      if (!event.repeat) setInspecting(!inspecting);
      return;
    }
    // F11 and Alt+Enter are the page's, as in the window: full screen.
    const enter = event.code === 'Enter' || event.code === 'NumpadEnter';
    if (event.code === 'F11' || (event.altKey && enter)) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (state === 'waiting') {
      if (MODIFIER_KEYS.has(event.key)) return;
      event.preventDefault();
      startKey = event.code;
      start();
      return;
    }
    // The key that started the show is not the program's, nor are its repeats.
    if (event.repeat && event.code === startKey) {
      event.preventDefault();
      return;
    }
    startKey = null;
    // As on the PC: Pause halts the show, and while it is halted resumes it.
    if (event.code === 'Pause') {
      event.preventDefault();
      if (!event.repeat) {
        if (state === 'playing') pause();
        else resume();
      }
      return;
    }
    if (state === 'paused') {
      event.preventDefault();
      keyWhilePaused(event);
      return;
    }
    if (state === 'playing' && deliver(event) > 0) {
      event.preventDefault();
      return;
    }
    // The page has nothing to scroll, and focus stays on the player.
    if (event.key === ' ' || event.code.startsWith('Arrow') || event.code.startsWith('Page') ||
        event.code === 'Home' || event.code === 'End' || event.code === 'Tab') {
      event.preventDefault();
    }
  }

  function onKeyUp(event) {
    if (event.code === startKey) startKey = null;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch((error) => console.warn(`vgaintro: ${error}`));
    }
    stage.focus();
  }

  function setMuted(value) {
    muted = value;
    if (audio) audio.gain.gain.value = muted ? 0 : 1;
    muteButton.textContent = muted ? 'Sound off' : 'Sound on';
    muteButton.setAttribute('aria-pressed', String(muted));
  }

  let hideTimer = null;
  function showControls() {
    controls.classList.add('visible');
    if (facts) showClock();
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => {
      // The controls stay while the show is paused.
      if (state !== 'paused' && !dragging) controls.classList.remove('visible');
      else showControls();
    }, CONTROLS_HIDE_MS);
  }

  // A control clicked keeps the keyboard with the player: it takes no focus.
  for (const button of [fullscreenButton, muteButton, againButton, inspectButton, pauseButton,
    endButton, lookButton, speakerButton, linkButton]) {
    button.addEventListener('mousedown', (event) => event.preventDefault());
  }
  lookButton.addEventListener('click', (event) => {
    event.stopPropagation();
    setLook(look === 'crt' ? 'sharp' : 'crt');
  });
  speakerButton.addEventListener('click', (event) => {
    event.stopPropagation();
    setSpeaker(speaker === 'cone' ? 'flat' : 'cone');
  });
  linkButton.addEventListener('click', (event) => {
    event.stopPropagation();
    copyLink();
  });
  linkShown.addEventListener('click', (event) => event.stopPropagation());
  // A new address while the start screen shows: the show will start where it says.
  window.addEventListener('hashchange', () => {
    if (state !== 'waiting' || !facts) return;
    address = readAddress();
    setLook(address.look);
    setSpeaker(address.speaker);
    showStartScreen();
  });
  fullscreenButton.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleFullscreen();
  });
  muteButton.addEventListener('click', (event) => {
    event.stopPropagation();
    setMuted(!muted);
  });
  inspectButton.addEventListener('click', (event) => {
    event.stopPropagation();
    setInspecting(!inspecting);
  });
  pauseButton.addEventListener('click', (event) => {
    event.stopPropagation();
    if (state === 'playing') pause();
    else resume();
  });
  // A click or a drag on the timeline seeks there, paused or playing.
  timeline.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    event.stopPropagation();
    if (event.button !== 0 || (state !== 'playing' && state !== 'paused')) return;
    dragging = true;
    timeline.setPointerCapture(event.pointerId);
    timelinePass = timelinePassAt(event.clientX);
  });
  timeline.addEventListener('pointermove', (event) => {
    if (dragging) timelinePass = timelinePassAt(event.clientX);
  });
  const endDrag = () => {
    dragging = false;
  };
  timeline.addEventListener('pointerup', endDrag);
  timeline.addEventListener('pointercancel', endDrag);
  inspectorPanel.addEventListener('click', (event) => event.stopPropagation());
  againButton.addEventListener('click', (event) => {
    event.stopPropagation();
    playAgain();
  });
  // A way to end the show without a keyboard: the key a stop presses, so the farewell comes as
  // it does from a key (paused or not).
  endButton.addEventListener('click', (event) => {
    event.stopPropagation();
    move(() => live._live_stop());
  });
  controls.addEventListener('click', (event) => event.stopPropagation());
  stage.addEventListener('click', () => {
    if (state === 'waiting') start();
    stage.focus();
  });
  stage.addEventListener('mousemove', () => {
    if (state !== 'waiting') showControls();
  });
  // On a touch screen a tap shows the controls (the first one starts the show).
  stage.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'mouse' && state !== 'waiting') showControls();
  });
  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('keyup', onKeyUp, true);
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', () => {
    layout();
    stage.focus();
  });
  // A change of the device pixel ratio (zoom, another screen) needs a new layout.
  (function watchPixelRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      layout();
      watchPixelRatio();
    }, { once: true });
  })();

  // --- the machine's module ---

  // The WebAssembly is in the page gzip-compressed and in base64 (#machine-code): inflated and
  // compiled once, it is instantiated for each machine.
  const machineCode = (async () => {
    const packed = Uint8Array.from(atob(document.getElementById('machine-code').textContent),
      (character) => character.charCodeAt(0));
    const inflated = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    return WebAssembly.compile(await new Response(inflated).arrayBuffer());
  })();

  function newMachine() {
    return new Promise((resolve, reject) => {
      createVgaintroMachine({
        instantiateWasm(imports, receiveInstance) {
          machineCode.then((code) => WebAssembly.instantiate(code, imports))
            .then((instance) => receiveInstance(instance), reject);
          return {};
        },
      }).then(resolve, reject);
    });
  }

  // --- replays for the API ---

  function replayModule() {
    if (!replayInstance) replayInstance = newMachine();
    return replayInstance;
  }

  // A zero-delay turn of the event loop (a timer would wait at least 4 ms).
  const turnChannel = new MessageChannel();
  const turnWaiters = [];
  turnChannel.port1.onmessage = () => turnWaiters.shift()();
  function nextTurn() {
    return new Promise((resolve) => {
      turnWaiters.push(resolve);
      turnChannel.port2.postMessage(0);
    });
  }

  // One replay at a time, in the order asked, each worked at in slices until done.
  function replay(step, finish) {
    const result = replayQueue.then(async () => {
      const module = await replayModule();
      module._set_key_at(keyAtPass === null ? -1 : keyAtPass);
      for (;;) {
        step(module, state === 'playing' ? REPLAY_SLICE_MS_PLAYING : REPLAY_SLICE_MS_IDLE);
        const progress = module._replay_progress();
        if (progress === 1) return finish(module);
        if (progress < 0) throw new Error('the show ended before that pass (a key ended it)');
        await nextTurn();
      }
    });
    replayQueue = result.catch(() => {});
    return result;
  }

  function checkPass(name, value, last) {
    if (!Number.isInteger(value) || value < 0 || value > last) {
      throw new RangeError(`${name} must be a whole number from 0 to ${last}`);
    }
  }

  // The 80x25 characters of the screen the person sees (the machine's page 0), as Unicode.
  function screenText() {
    if (!live) return [];
    return live.UTF8ToString(live._live_screen_text()).split('\n').slice(0, -1);
  }

  // --- start-up ---

  const ready = (async () => {
    layout();
    live = await newMachine();
    facts = readFacts(live);
    leadSamples = (facts.sampleRate * 60) / 1000;
    maxLagSamples = facts.sampleRate / 4;
    audioReady = setUpAudio();
    address = readAddress();
    setLook(address.look);
    setSpeaker(address.speaker);
    showStartScreen();
    // The scenes' beginnings on the timeline.
    for (const scene of facts.scenes.slice(1)) {
      const mark = document.createElement('div');
      mark.className = 'scene-mark';
      mark.style.left = `${(100 * scene.firstPass) / facts.lastPass}%`;
      timeline.append(mark);
    }
    performance.mark('vgaintro-first-picture');
    await audioReady;
  })();
  // A browser that cannot run the machine (no WebAssembly, no DecompressionStream) says so on
  // the page instead of staying black.
  ready.catch((error) => {
    const message = document.createElement('p');
    message.id = 'failure';
    message.textContent = `vgaintro cannot start in this browser: ${error && error.message ? error.message : error}`;
    message.style.cssText = 'position:fixed;left:1em;top:1em;margin:0;color:#aaa;font:16px monospace';
    document.body.append(message);
  });

  window.vgaintro = {
    ready,
    start,
    get pass() { return showing() ? live._live_pass() : -1; },
    // Pause and step: the position is the pass that comes next after the picture shown.
    get paused() { return state === 'paused'; },
    get position() { return position(); },
    pause,
    resume,
    seek(pass) {
      if (state !== 'playing' && state !== 'paused') {
        throw new Error(`the show is ${state}: seek() goes to a pass while it plays or is paused`);
      }
      checkPass('pass', pass, facts.lastPass);
      seekTo(pass);
    },
    get time() { return showing() ? live._live_time() : 0; },
    // The moment of the sound at the loudspeaker now, in seconds since power-on.
    get soundTime() { return heardSample / facts.sampleRate; },
    // What the page took from the machine's module: the last pass, the scenes with the pass each
    // begins at, the frame rate, the passes of a second's step, the sample rate, the fade.
    get facts() {
      const { lastPass, scenes, framesPerSecond, passesPerSecond, sampleRate, fadeSamples } = facts;
      return { lastPass, scenes, framesPerSecond, passesPerSecond, sampleRate, fadeSamples };
    },
    get state() { return state; },
    get exitCode() { return state === 'ended' ? live._live_exit_code() : null; },
    get audioState() { return audio ? audio.context.state : 'none'; },
    get muted() { return muted; },
    set muted(value) { setMuted(Boolean(value)); },
    async picture(pass) {
      await ready;
      checkPass('pass', pass, facts.lastPass);
      return replay((module, budget) => module._replay_picture(pass, budget), pictureOf);
    },
    async sound(fromPass, toPass) {
      await ready;
      checkPass('fromPass', fromPass, facts.lastPass + 1);
      checkPass('toPass', toPass, facts.lastPass + 1);
      if (toPass < fromPass) throw new RangeError('toPass must not come before fromPass');
      return replay(
        (module, budget) => module._replay_sound(fromPass, toPass, budget),
        (module) => {
          const pointer = module._replay_samples() >> 1;
          return module.HEAP16.slice(pointer, pointer + module._replay_sample_count());
        });
    },
    keyAt(pass) {
      checkPass('pass', pass, facts.lastPass + 1);
      keyAtPass = pass;
      if (showing()) live._set_key_at(pass);
    },
    // What the page shows now, one pixel per dot.
    shownPicture() {
      if (shownPictureCopy === null && shownPicture !== null) {
        shownPictureCopy = new ImageData(new Uint8ClampedArray(shownPicture.data), WIDTH, HEIGHT);
      }
      return shownPictureCopy;
    },
    // The inspector open (settable, as F12); what it shows now: its text and the first line
    // of the split's lower region (-1 for none), or null while it is closed.
    get inspector() { return inspecting; },
    set inspector(value) { setInspecting(Boolean(value)); },
    inspection() { return inspection; },
    screenText,
  };

  requestAnimationFrame(frame);
})();
