// The AudioWorklet that plays the player's sound. Each chunk comes with the audio frame at which
// it is to be played (from the page's clock, which is this context's own); a chunk that follows
// on the last one within a couple of milliseconds is laid right after it, so that the sound is
// seamless, and a later or earlier one (the machine re-anchored) starts where it says.
class ShowSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.nextFrame = null;
    this.received = 0;   // frames received
    this.played = 0;     // frames of the player's sound put out
    this.lastReport = 0;
    this.port.onmessage = ({ data }) => {
      let start = data.start;
      if (this.nextFrame !== null && Math.abs(start - this.nextFrame) <= sampleRate / 500) start = this.nextFrame;
      this.chunks.push({ start, samples: data.samples });
      this.nextFrame = start + data.samples.length / 2;
      this.received += data.samples.length / 2;
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] ?? left;
    for (let i = 0; i < left.length; ++i) {
      const frame = currentFrame + i;
      while (this.chunks.length && this.chunks[0].start + this.chunks[0].samples.length / 2 <= frame) this.chunks.shift();
      const chunk = this.chunks[0];
      if (chunk && chunk.start <= frame) {
        const at = (frame - chunk.start) * 2;
        left[i] = chunk.samples[at] / 32768;
        right[i] = chunk.samples[at + 1] / 32768;
        ++this.played;
      } else {
        left[i] = right[i] = 0;
      }
    }
    if (currentFrame - this.lastReport >= sampleRate / 4) {
      this.lastReport = currentFrame;
      this.port.postMessage({ received: this.received, played: this.played, frame: currentFrame });
    }
    return true;
  }
}
registerProcessor('show-sound', ShowSound);
