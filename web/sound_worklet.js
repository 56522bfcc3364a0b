// The speaker's sound on the audio thread: the machine's 48 kHz samples, played in the order
// they were made. The page sends them a frame's worth at a time, about 60 ms ahead. When none
// are there (the page stalled), it plays silence without using up any: the show goes on from
// where it was, so a stall leaves no hole in the sound and the picture stays with it.
// It tells the page how many samples it has played and at which frame of the audio clock, so
// that the page knows what is being heard.
// A pause fades the sound out over a few milliseconds and then plays nothing, using up no
// samples, until the show resumes and it fades back in; a jump elsewhere in the show fades out
// what was playing before the sound from the new place begins. A square wave stopped or
// started at full swing would click.
const FADE_SAMPLES = 240; // 5 ms

class SpeakerSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0; // into the first chunk
    this.played = 0;
    this.quanta = 0;
    this.epoch = 0; // the page's count of shows, pauses and jumps: it ignores older reports
    this.level = 1; // the fade's gain now, 0 to 1
    this.paused = false;
    this.jump = null; // a jump waiting for the fade-out: { at, chunks }
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message instanceof Float32Array) {
        (this.jump ? this.jump.chunks : this.chunks).push(message);
        return;
      }
      this.epoch = message.epoch;
      if (message.reset !== undefined) {
        // The sound goes on from sample `reset` of the show: a new show from its start at
        // once, a jump within it faded.
        if (!message.jump) this.start(message.reset, [], 1);
        else if (this.level === 0) this.start(message.reset, [], 0);
        else this.jump = { at: message.reset, chunks: [] };
      }
      if (message.paused !== undefined) this.paused = message.paused;
    };
  }

  start(at, chunks, level) {
    this.chunks = chunks;
    this.level = level;
    this.offset = 0;
    this.played = at;
    this.jump = null;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const fadeStep = 1 / FADE_SAMPLES;
    let i = 0;
    while (i < out.length) {
      const fadingOut = this.paused || this.jump !== null;
      if (fadingOut && this.level === 0) {
        if (!this.jump) break;
        this.start(this.jump.at, this.jump.chunks, 0);
        continue;
      }
      if (this.chunks.length === 0) break;
      const chunk = this.chunks[0];
      this.level = fadingOut ? Math.max(0, this.level - fadeStep) : Math.min(1, this.level + fadeStep);
      out[i++] = chunk[this.offset++] * this.level;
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
