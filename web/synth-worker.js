// The render thread's web form: the song rendered in WebAssembly, chunk by
// chunk, each handed to the sound worklet (through the port the page gives)
// as soon as it is done. The module is compiled when the page loads; the
// rendering starts with the answer, as the intro's render thread does.
'use strict';

const module_ready = fetch('song-chunks.wasm')
  .then((response) => {
    if (!response.ok) throw new Error('song-chunks.wasm: ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer();
  })
  .then((bytes) => WebAssembly.compile(bytes));

module_ready.catch((error) => postMessage({ type: 'failed', text: String(error) }));

// Renders the whole song; chunks before the one holding `from_frame` are
// rendered but not sent (the synthesizer can only go forward).
async function render(sound_port, from_frame) {
  const instance = await WebAssembly.instantiate(await module_ready, {});
  const song = instance.exports;
  song._initialize();
  if (!song.song_chunks_start()) {
    postMessage({ type: 'failed', text: 'the built-in song is faulty' });
    return;
  }
  sound_port.postMessage({
    chunk_frames: song.song_chunks_chunk_frames(),
    song_frames: song.song_chunks_song_frames(),
    start_lead: song.song_chunks_start_lead(),
  });
  let frames_rendered = 0;
  for (let index = 0; ; ++index) {
    const count = song.song_chunks_render();
    if (count === 0) break;
    frames_rendered += count;
    if (frames_rendered > from_frame) {
      const samples = new Float32Array(song.memory.buffer, song.song_chunks_buffer(), count * 2).slice();
      sound_port.postMessage({ index, samples }, [samples.buffer]);
    }
    if (index % 16 === 15) postMessage({ type: 'progress', frames_rendered });
  }
  postMessage({ type: 'done', frames_rendered });
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') {
    render(message.sound_port, message.from_frame).catch((error) =>
      postMessage({ type: 'failed', text: String(error) }));
  }
};
