// The speaker's sound on the audio thread: the machine's 48 kHz samples, played in the order
// they were made. The page sends them a frame's worth at a time, about 60 ms ahead. When none
// are there (the page stalled), it plays silence without using up any: the show goes on from
// where it was, so a stall leaves no hole in the sound and the picture stays with it.
// It tells the page how many samples it has played and at which frame of the audio clock, so
// that the page knows what is being heard.
class SpeakerSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0; // into the first chunk
    this.played = 0;
    this.quanta = 0;
    this.show = 0;
    this.port.onmessage = (event) => {
      if (event.data.reset !== undefined) {
        // A new show: its samples count from 0.
        this.chunks = [];
        this.offset = 0;
        this.played = 0;
        this.show = event.data.reset;
      } else {
        this.chunks.push(event.data);
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const n = Math.min(out.length - i, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      this.played += n;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    out.fill(0, i);
    // Every fourth quantum (10.7 ms): the samples played by the end of this one.
    if (++this.quanta % 4 === 0) {
      this.port.postMessage({ show: this.show, played: this.played, frame: currentFrame + out.length });
    }
    return true;
  }
}

registerProcessor('vgaintro-speaker', SpeakerSound);
