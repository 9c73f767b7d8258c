// The song rendered in chunks for the page's synthesizer worker: the web
// form of the render thread. The worker instantiates this module on its own
// (it imports nothing), calls song_chunks_start once, then song_chunks_render
// until it returns 0, handing each chunk on to the sound buffer.
#include <cstdint>

#include "audio/sound.h"
#include "synth/song.h"
#include "synth/synth.h"

namespace {

// Frames per chunk: one tick, 0.11 s of sound, a few milliseconds of
// rendering, so that the first chunk, which the sound waits for, comes soon
// even on a busy machine. The page's worklet gets the number from the worker.
constexpr std::uint32_t CHUNK_FRAMES = synth::TICK_LENGTH;

synth::Synth synth_state;
float chunk[CHUNK_FRAMES * 2];

}  // namespace

extern "C" {

// Puts the synthesizer at frame 0 of the built-in song; 1 when it is ready.
int song_chunks_start() {
    return synth::synth_load(synth_state, synth::builtin_song) ? 1 : 0;
}

std::uint32_t song_chunks_chunk_frames() { return CHUNK_FRAMES; }
std::uint32_t song_chunks_song_frames() { return synth::SONG_FRAMES; }

// The lead of rendered frames the sound waits for before it starts, as the
// intro's device does: rendering may then stall for that long unheard.
std::uint32_t song_chunks_start_lead() { return audio::DEVICE_START_LEAD; }

// Renders the next chunk into song_chunks_buffer() (interleaved left/right
// floats) and returns its frame count: CHUNK_FRAMES, less for the song's
// last chunk, 0 after it.
std::uint32_t song_chunks_render() {
    return synth::synth_render_next(synth_state, chunk, CHUNK_FRAMES);
}

float* song_chunks_buffer() { return chunk; }

}  // extern "C"
