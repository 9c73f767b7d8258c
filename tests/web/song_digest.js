// A synthesizer module of the page (song-chunks.wasm, or its SIMD build
// song-chunks-simd.wasm), run in node as the page's worker runs it: the
// whole song chunk by chunk, held to the song's md5, straight and noting the
// voices' levels on the way (what the page plays), the levels a meter for
// every voice.
// usage: node song_digest.js SONG_CHUNKS_WASM DIGEST
'use strict';

const crypto = require('crypto');
const fs = require('fs');

const [wasm_file, expected] = process.argv.slice(2);
const compiled = new WebAssembly.Module(fs.readFileSync(wasm_file));
const imports = WebAssembly.Module.imports(compiled);
if (imports.length) {
  console.error(wasm_file + ' imports ' + imports.map((i) => i.module + '.' + i.name).join(', ') + ': the worker gives it nothing');
  process.exit(1);
}
const failures = [];
for (const render of ['song_chunks_render', 'song_chunks_render_with_levels']) {
  const song = new WebAssembly.Instance(compiled, {}).exports;
  song._initialize();
  if (!song.song_chunks_start()) {
    console.error('song_chunks_start refused the built-in song');
    process.exit(1);
  }
  const chunk_frames = song.song_chunks_chunk_frames();
  const md5 = crypto.createHash('md5');
  let frames = 0;
  let short_chunks = 0;
  for (let count; (count = song[render]()) > 0; frames += count) {
    if (count !== chunk_frames) ++short_chunks;
    md5.update(new Uint8Array(song.memory.buffer, song.song_chunks_buffer(), count * 8));
  }
  const digest = md5.digest('hex');
  console.log(render + ': frames ' + frames + ' in chunks of ' + chunk_frames + ', md5 ' + digest);
  const fail = (text) => failures.push(render + ': ' + text);
  if (frames !== song.song_chunks_song_frames()) fail('rendered ' + frames + ' frames, not ' + song.song_chunks_song_frames());
  if (short_chunks > 1) fail(short_chunks + ' chunks were short: only the last may be');
  if (digest !== expected) fail('md5 ' + digest + ', the song is ' + expected);
  if (song[render]() !== 0) fail('a chunk after the song');
  if (render === 'song_chunks_render_with_levels') {
    // Seven voices a slot; every voice is heard somewhere in the song.
    const slots = Math.ceil(frames / song.song_chunks_level_slot_frames());
    const peaks = new Float32Array(song.memory.buffer, song.song_chunks_levels(), slots * 7);
    for (let voice = 0; voice < 7; ++voice) {
      let loudest = 0;
      for (let slot = 0; slot < slots; ++slot) loudest = Math.max(loudest, peaks[slot * 7 + voice]);
      if (!(loudest > 0.01 && Number.isFinite(loudest))) fail('voice ' + voice + "'s level peaks at " + loudest);
    }
  }
}
for (const failure of failures) console.error('FAILED: ' + failure);
process.exit(failures.length ? 1 : 0);
