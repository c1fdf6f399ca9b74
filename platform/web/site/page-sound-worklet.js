// The loudspeaker's end on the audio thread: plays, in order, the buffers of
// samples the page renders with the program's synthesiser, and asks for the
// next one each time it has played one, so that two buffers are ahead of the
// output as with a script processor. It tells the page the loudest sample it
// played since it last asked.
'use strict';

class VarmixOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.at = 0;
    this.peak = 0;
    this.port.onmessage = (event) => this.queue.push(event.data);
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let filled = 0;
    let counted = 0;  // out's samples already in a peak
    const countPeak = () => {
      for (; counted < filled; ++counted) this.peak = Math.max(this.peak, Math.abs(out[counted]));
    };
    while (filled < out.length && this.queue.length > 0) {
      const buffer = this.queue[0];
      const count = Math.min(out.length - filled, buffer.length - this.at);
      out.set(buffer.subarray(this.at, this.at + count), filled);
      filled += count;
      this.at += count;
      if (this.at === buffer.length) {
        this.queue.shift();
        this.at = 0;
        countPeak();
        this.port.postMessage(this.peak);
        this.peak = 0;
      }
    }
    countPeak();
    out.fill(0, filled);  // nothing rendered yet: silence
    return true;
  }
}

registerProcessor('varmix-output', VarmixOutput);
