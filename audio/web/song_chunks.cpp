// The song rendered in chunks for the page's synthesizer worker: the web
// form of the render thread. The worker instantiates this module on its own
// (it imports nothing), calls song_chunks_start once, then song_chunks_render
// until it returns 0, handing each chunk on to the sound buffer.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>

#include "audio/sound.h"
#include "audio/voice_levels.h"
#include "synth/song.h"
#include "synth/synth.h"

namespace {

// Frames per chunk: one tick, 0.11 s of sound, a few milliseconds of
// rendering, so that the first chunk, which the sound waits for, comes soon
// even on a busy machine. The page's worklet gets the number from the worker.
constexpr std::uint32_t CHUNK_FRAMES = synth::TICK_LENGTH;

synth::Synth synth_state;
float chunk[CHUNK_FRAMES * 2];
// The voices' levels of what is rendered, for the page's meters, and a
// block of the voices' outputs they are taken from.
audio::VoiceLevels levels;
synth::VoiceBlock voices;

}  // namespace

extern "C" {

// Puts the synthesizer at frame 0 of the built-in song; 1 when it is ready.
int song_chunks_start() {
    levels = {};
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

// As song_chunks_render, noting each voice's level on the way (the voices
// run, then the master section mixes them, a block at a time, as the
// player's render job with its tap does): the same frames.
EMSCRIPTEN_KEEPALIVE std::uint32_t song_chunks_render_with_levels() {
    const std::uint32_t first = synth_state.frames_rendered;
    const std::uint32_t count = std::min(CHUNK_FRAMES, synth::SONG_FRAMES - first);
    for (std::uint32_t done = 0; done < count;) {
        const int n = static_cast<int>(std::min<std::uint32_t>(synth::RENDER_BLOCK, count - done));
        synth::synth_run_voices(synth_state, n, voices);
        audio::tap_voice_levels(&levels, first + done, n, voices);
        synth::synth_run_master(synth_state, n, voices, chunk + std::size_t{done} * 2);
        done += static_cast<std::uint32_t>(n);
    }
    return count;
}

// The levels, audio::VoiceLevels' peaks: a slot of
// song_chunks_level_slot_frames() frames after another, each the voices'
// peaks in the song's order.
EMSCRIPTEN_KEEPALIVE const float* song_chunks_levels() { return &levels.peak[0][0]; }
EMSCRIPTEN_KEEPALIVE std::uint32_t song_chunks_level_slot_frames() { return audio::LEVEL_SLOT_FRAMES; }

}  // extern "C"
