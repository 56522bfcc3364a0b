// The speaker's sound on the audio thread: the page's audio device. It plays the machine's
// 48 kHz samples in the order they were made; the page sends them a frame's worth at a time,
// about 60 ms ahead. When none are there (the page stalled), it plays silence without using up
// any: the show goes on from where it was, so a stall leaves no hole in the sound and the picture
// stays with it. It tells the page how many samples it has played and at which frame of the
// audio clock, so that the page knows what is being heard.
//
// A pause fades the sound out over the live show's fade (processorOptions.fadeSamples) and then
// plays nothing until play resumes and it fades back in; a jump elsewhere in the show fades out
// what was playing before the sound from the new place fades in. The rule is the window's
// (live/sound_out.h): the fade out runs over the samples still queued without using them up
// (play goes on from the first of them), and past them the last one is held; sample i of a fade
// out is scaled by (F - i) / F, of a fade in by i / F. A square wave stopped or started at full
// swing would click.

class SpeakerSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.fadeSamples = options.processorOptions.fadeSamples;
    this.chunks = [];
    this.offset = 0; // into the first chunk
    this.played = 0;
    this.quanta = 0;
    this.epoch = 0; // the page's count of shows, pauses and jumps: it ignores older reports
    this.gain = this.fadeSamples; // the fade's gain now, 0 to fadeSamples
    this.paused = false;
    this.jump = null; // a jump waiting for the fade-out: { at, chunks }
    this.last = 0; // the last sample played
    this.fading = null; // a fade out's place in the queue: { chunk, offset, held }
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message instanceof Float32Array) {
        (this.jump ? this.jump.chunks : this.chunks).push(message);
        return;
      }
      this.epoch = message.epoch;
      if (message.reset !== undefined) {
        // The sound goes on from sample `reset` of the show: a new show from its start at
        // once, a jump within it faded out and in.
        if (!message.jump) this.start(message.reset, [], this.fadeSamples);
        else if (this.gain === 0) this.start(message.reset, [], 0);
        else this.jump = { at: message.reset, chunks: [] };
      }
      if (message.paused !== undefined) this.paused = message.paused;
    };
  }

  start(at, chunks, gain) {
    this.chunks = chunks;
    this.gain = gain;
    this.offset = 0;
    this.played = at;
    this.jump = null;
    this.fading = null;
  }

  // The next sample of a fade out: the queue's, read without using it up, then its last held.
  fadingSample() {
    if (this.fading === null) this.fading = { chunk: 0, offset: this.offset, held: this.last };
    const f = this.fading;
    while (f.chunk < this.chunks.length && f.offset >= this.chunks[f.chunk].length) {
      ++f.chunk;
      f.offset = 0;
    }
    if (f.chunk < this.chunks.length) f.held = this.chunks[f.chunk][f.offset++];
    return f.held;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const fade = this.fadeSamples;
    let i = 0;
    while (i < out.length) {
      if (this.paused || this.jump !== null) {
        if (this.gain === 0) {
          if (!this.jump) break;
          this.start(this.jump.at, this.jump.chunks, 0);
          continue;
        }
        out[i++] = (this.fadingSample() * this.gain) / fade;
        --this.gain;
        continue;
      }
      this.fading = null;
      if (this.chunks.length === 0) break;
      const chunk = this.chunks[0];
      const sample = chunk[this.offset++];
      out[i++] = (sample * this.gain) / fade;
      if (this.gain < fade) ++this.gain;
      this.last = sample;
      ++this.played;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    out.fill(0, i);
    // Every fourth quantum (10.7 ms): the samples played by the end of this one.
    if (++this.quanta % 4 === 0) {
      // During a jump's fade-out the new place's sound has not begun.
      const played = this.jump ? this.jump.at : this.played;
      this.port.postMessage({ epoch: this.epoch, played, frame: currentFrame + out.length });
    }
    return true;
  }
}

registerProcessor('vgaintro-speaker', SpeakerSound);
