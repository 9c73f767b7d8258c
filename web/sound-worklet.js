// The sound device's web form: the player's device (sound-device.wasm, the
// same playback code as intro-player's) run on every render quantum. The
// song's buffer fills as the synthesizer worker sends its chunks; the page
// sends the transport's requests; the device's reports go back to the page,
// which reads the time from them. A seek so plays from its exact frame and
// a loop wraps sample-exactly.
'use strict';

// Reports go to the page a few quanta at a time (and at once when the device
// takes a move), so that the page hears of every call without a message for
// each.
const REPORTS_AT_ONCE = 4;

class IntroSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.device = null;
    this.waiting = [];  // chunks and requests that came before the device
    this.chunk_frames = 0;
    this.batch = null;
    this.batched = 0;
    this.heard_move = 0;
    this.port.onmessage = (event) => this.take(event.data);
    WebAssembly.instantiate(options.processorOptions.device, {}).then(({ instance }) => {
      const device = instance.exports;
      device._initialize();
      device.sound_device_start();
      const memory = device.memory.buffer;  // it does not grow
      this.song = new Float32Array(memory, device.sound_device_song());
      this.request = new Uint32Array(memory, device.sound_device_request(), device.sound_device_request_words());
      this.report = new Uint32Array(memory, device.sound_device_report(), device.sound_device_report_words());
      this.output = new Float32Array(memory, device.sound_device_output(), 1024 * 2);
      this.batch = new Uint32Array(REPORTS_AT_ONCE * this.report.length);
      this.device = device;
      for (const message of this.waiting.splice(0)) this.take(message);
    }).catch((error) => this.port.postMessage({ failed: String(error) }));
  }

  take(message) {
    if (message.chunks) {
      message.chunks.onmessage = (event) => this.take(event.data);
    } else if (!this.device) {
      this.waiting.push(message);
    } else if (message.request) {
      this.request.set(message.request);
      this.device.sound_device_send();
    } else if (message.chunk_frames) {
      this.chunk_frames = message.chunk_frames;
    } else if (message.samples) {
      // Chunks come in order, each once.
      const first = message.index * this.chunk_frames;
      this.song.set(message.samples, first * 2);
      this.device.sound_device_publish(first + message.samples.length / 2);
    }
  }

  process(inputs, outputs) {
    if (!this.device) return true;  // silence until the device is made
    const left = outputs[0][0];
    const right = outputs[0][1];
    const count = this.device.sound_device_play(left.length, currentFrame);
    for (let i = 0; i < count; ++i) {
      left[i] = this.output[2 * i];
      right[i] = this.output[2 * i + 1];
    }
    this.tell(this.report);
    return true;
  }

  // Words 1, 3 and 4 of a report: the move it made, the frames it went
  // through, whether it plays.
  tell(report) {
    this.batch.set(report, this.batched * report.length);
    this.batched += 1;
    const move = report[1];
    const new_move = move !== this.heard_move && report[3] > 0 && report[4] === 1;
    if (new_move) {
      this.heard_move = move;
      this.port.postMessage({ sounding: { move, context_frame: currentFrame } });
    }
    if (this.batched === REPORTS_AT_ONCE || new_move) {
      this.port.postMessage({ reports: this.batch.slice(0, this.batched * report.length) });
      this.batched = 0;
    }
  }
}

registerProcessor('intro-sound', IntroSound);
