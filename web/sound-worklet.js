// The sound device's web form: plays the sound buffer from the song's frame
// `from_frame` on, starting at a frame of the audio context's own clock that
// it tells the page, which draws the picture on that clock. The buffer is
// the list of chunks the synthesizer worker sends as it renders them; a
// frame whose chunk has not come yet plays as silence.
'use strict';

class IntroSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.from_frame = options.processorOptions.from_frame;
    this.start_frame = Infinity;  // the context frame that plays the song's frame from_frame
    this.chunks = [];
    this.chunk_frames = 0;
    this.song_frames = 0;
    this.start_lead = 0;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.chunks) {
        message.chunks.onmessage = (chunk_event) => this.receive(chunk_event.data);
      } else if (message.start_now) {
        this.start();
      }
    };
  }

  // Playback starts once the buffer holds a lead of frames from the first
  // one to play (or the song's end), so that rendering may stall that long
  // unheard, or when the page says it has waited long enough; either way a
  // little ahead of the frame being rendered now, so that the page learns of
  // the start before it is heard.
  start() {
    if (this.start_frame !== Infinity) return;
    this.start_frame = currentFrame + 2 * 128;
    this.port.postMessage({ start_frame: this.start_frame });
  }

  receive(message) {
    if (message.chunk_frames) {
      this.chunk_frames = message.chunk_frames;
      this.song_frames = message.song_frames;
      this.start_lead = message.start_lead;
      return;
    }
    // Chunks come in order, each once.
    this.chunks[message.index] = message.samples;
    const end = message.index * this.chunk_frames + message.samples.length / 2;
    if (end - this.from_frame >= this.start_lead || end === this.song_frames) this.start();
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1];
    const offset = this.from_frame - this.start_frame;
    for (let i = 0; i < left.length; ++i) {
      const frame = currentFrame + i + offset;
      let l = 0;
      let r = 0;
      if (frame >= this.from_frame && frame < this.song_frames) {
        const index = Math.floor(frame / this.chunk_frames);
        const chunk = this.chunks[index];
        if (chunk !== undefined) {
          const at = 2 * (frame - index * this.chunk_frames);
          l = chunk[at];
          r = chunk[at + 1];
        }
      }
      left[i] = l;
      right[i] = r;
    }
    return true;
  }
}

registerProcessor('intro-sound', IntroSound);
