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
    this.late = 0;       // frames that came after their time and were left out
    this.lastReport = 0;
    this.heldAt = null;  // the frame a pause began at, while one lasts
    this.port.onmessage = ({ data }) => {
      if (data.reset) {  // a seek: what was queued belongs to the run before it
        this.chunks = [];
        this.nextFrame = null;
        return;
      }
      // A pause: nothing more is played until the release, which moves everything queued on by
      // the frames the pause lasted and tells the page how many (its clock leaves them out). The
      // device keeps running, so resuming costs no restart of it.
      if (data.hold) {
        this.heldAt ??= currentFrame;
        return;
      }
      if (data.release) {
        const shift = this.heldAt === null ? 0 : currentFrame - this.heldAt;
        for (const chunk of this.chunks) chunk.start += shift;
        if (this.nextFrame !== null) this.nextFrame += shift;
        this.heldAt = null;
        this.port.postMessage({ released: shift });
        return;
      }
      let start = data.start;
      const length = data.samples.length / 2;
      if (this.nextFrame !== null && Math.abs(start - this.nextFrame) <= sampleRate / 500) start = this.nextFrame;
      this.late += Math.max(0, Math.min(length, currentFrame - start));
      this.chunks.push({ start, length, samples: data.samples });
      this.nextFrame = start + length;
      this.received += length;
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] ?? left;
    left.fill(0);
    right.fill(0);
    for (let i = 0; i < left.length && this.heldAt === null;) {
      const frame = currentFrame + i;
      while (this.chunks.length && this.chunks[0].start + this.chunks[0].length <= frame) this.chunks.shift();
      const chunk = this.chunks[0];
      if (!chunk) break;
      if (chunk.start > frame) {  // silence until it begins
        i += Math.min(left.length - i, chunk.start - frame);
        continue;
      }
      const from = frame - chunk.start, count = Math.min(left.length - i, chunk.length - from);
      for (let j = 0; j < count; ++j) {
        left[i + j] = chunk.samples[2 * (from + j)] / 32768;
        right[i + j] = chunk.samples[2 * (from + j) + 1] / 32768;
      }
      this.played += count;
      i += count;
    }
    if (currentFrame - this.lastReport >= sampleRate / 4) {
      this.lastReport = currentFrame;
      this.port.postMessage({ received: this.received, played: this.played, late: this.late, frame: currentFrame,
        held: this.heldAt !== null });
    }
    return true;
  }
}
registerProcessor('show-sound', ShowSound);
