// The render thread's web form: the song rendered in WebAssembly, chunk by
// chunk from its start, each handed to the sound device (through the port
// the page gives, when there is sound) as soon as it is done; the page hears
// how far it has got and the voices' levels. The module is compiled when the
// page loads; the rendering starts with the answer, as the intro's render
// thread does.
'use strict';

// The page hears of the progress every few chunks (a chunk is 0.11 s).
const CHUNKS_A_PROGRESS = 4;

// A module of one function that makes a 128-bit vector: the browser
// validates it only if it runs SIMD code.
const SIMD_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // magic, version 1
  0x01, 0x04, 0x01, 0x60, 0x00, 0x00,  // a type: () -> ()
  0x03, 0x02, 0x01, 0x00,  // a function of it
  0x0a, 0x09, 0x01, 0x07, 0x00, 0x41, 0x00, 0xfd, 0x11, 0x1a, 0x0b,  // i32.const 0, i32x4.splat, drop
]);

// The synthesizer built with SIMD where the browser has it, else the plain
// build; both give the same song to the bit. 'synth-worker.js?plain' takes
// the plain one anyway (its tests, its benchmark).
const forced_plain = new URL(self.location.href).searchParams.has('plain');
const MODULE_FILE = !forced_plain && WebAssembly.validate(SIMD_PROBE) ? 'song-chunks-simd.wasm' : 'song-chunks.wasm';

const module_ready = fetch(MODULE_FILE)
  .then((response) => {
    if (!response.ok) throw new Error(MODULE_FILE + ': ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer();
  })
  .then((bytes) => WebAssembly.compile(bytes));

// The page hears when its last file is in, so that it knows it has all it
// needs (for a visit without the network next time).
module_ready.then(() => postMessage({ type: 'compiled', module: MODULE_FILE }), (error) => postMessage({ type: 'failed', text: String(error) }));

// A browser may first run the module as its quick compiler made it and
// optimise the render only once it has run a while, in the background
// (chromium does: its first 100 chunks took two to three times as long
// as later ones). A few chunks rendered on a scratch instance while the
// page waits for its start have the song's own rendering begin on the
// optimised code. One chunk a task, so that the start is never kept waiting.
const WARM_UP_CHUNKS = 60;
let started = false;
module_ready.then(async (compiled) => {
  const song = (await WebAssembly.instantiate(compiled, {})).exports;
  song._initialize();
  if (!song.song_chunks_start()) return;
  for (let chunk = 0; chunk < WARM_UP_CHUNKS && !started; ++chunk) {
    song.song_chunks_render_with_levels();
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}).catch(() => {});  // the render itself reports what failed

async function render(sound_port, voices) {
  const instance = await WebAssembly.instantiate(await module_ready, {});
  const song = instance.exports;
  song._initialize();
  if (!song.song_chunks_start()) {
    postMessage({ type: 'failed', text: 'the built-in song is faulty' });
    return;
  }
  const song_frames = song.song_chunks_song_frames();
  const slot_frames = song.song_chunks_level_slot_frames();
  if (sound_port) sound_port.postMessage({ chunk_frames: song.song_chunks_chunk_frames() });
  let frames_rendered = 0;
  let level_first = 0;  // the first slot of levels the page has not had whole
  for (let index = 0; ; ++index) {
    const count = song.song_chunks_render_with_levels();
    if (count === 0) break;
    if (sound_port) {
      const samples = new Float32Array(song.memory.buffer, song.song_chunks_buffer(), count * 2).slice();
      sound_port.postMessage({ index, samples }, [samples.buffer]);
    }
    frames_rendered += count;
    if (index % CHUNKS_A_PROGRESS === CHUNKS_A_PROGRESS - 1 || frames_rendered === song_frames) {
      const level_end = Math.ceil(frames_rendered / slot_frames);
      const levels = new Float32Array(song.memory.buffer, song.song_chunks_levels() + level_first * voices * 4,
        (level_end - level_first) * voices).slice();
      postMessage({ type: 'progress', frames_rendered, level_first, levels }, [levels.buffer]);
      // A slot the chunk ended inside goes again with the next.
      level_first = Math.floor(frames_rendered / slot_frames);
    }
  }
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') {
    started = true;
    render(message.sound_port, message.voices).catch((error) => postMessage({ type: 'failed', text: String(error) }));
  }
};
