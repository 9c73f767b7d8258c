// The synthesizer module of the page (song-chunks.wasm), run in node as the
// page's worker runs it: the whole song chunk by chunk, held to the song's
// md5. usage: node song_digest.js SONG_CHUNKS_WASM DIGEST
'use strict';

const crypto = require('crypto');
const fs = require('fs');

const [wasm_file, expected] = process.argv.slice(2);
const compiled = new WebAssembly.Module(fs.readFileSync(wasm_file));
const imports = WebAssembly.Module.imports(compiled);
if (imports.length) {
  console.error('song-chunks.wasm imports ' + imports.map((i) => i.module + '.' + i.name).join(', ') + ': the worker gives it nothing');
  process.exit(1);
}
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
for (let count; (count = song.song_chunks_render()) > 0; frames += count) {
  if (count !== chunk_frames) ++short_chunks;
  md5.update(new Uint8Array(song.memory.buffer, song.song_chunks_buffer(), count * 8));
}
const digest = md5.digest('hex');
console.log('frames ' + frames + ' in chunks of ' + chunk_frames + ', md5 ' + digest);
const failures = [];
if (frames !== song.song_chunks_song_frames()) failures.push('rendered ' + frames + ' frames, not ' + song.song_chunks_song_frames());
if (short_chunks > 1) failures.push(short_chunks + ' chunks were short: only the last may be');
if (digest !== expected) failures.push('md5 ' + digest + ', the song is ' + expected);
if (song.song_chunks_render() !== 0) failures.push('a chunk after the song');
for (const failure of failures) console.error('FAILED: ' + failure);
process.exit(failures.length ? 1 : 0);
