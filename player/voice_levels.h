// The player's render thread: the synthesizer writes the song into the
// sound buffer ahead of the device, as in the intro, and notes on the way
// how loud each voice is, for the HUD's meters.
#pragma once

#include <atomic>
#include <cstdint>

#include "synth/synth.h"

namespace player {

// A voice's level is kept for every slot of this many frames (12 ms).
inline constexpr std::uint32_t LEVEL_SLOT_FRAMES = 512;
inline constexpr std::uint32_t LEVEL_SLOTS = (synth::SONG_FRAMES + LEVEL_SLOT_FRAMES - 1) / LEVEL_SLOT_FRAMES;

// The largest magnitude each voice hands the master section in each slot.
struct VoiceLevels {
    float peak[LEVEL_SLOTS][synth::VOICE_COUNT];
};

// Everything the thread works on; it must outlive the thread, which may
// still be running when the process ends, so it lives in static storage.
struct SongRender {
    synth::Synth* synth;                           // fresh: zero except the noise seed
    float* buffer;                                 // room for synth::SONG_FRAMES frames
    VoiceLevels* levels;                           // zero at start
    std::atomic<std::uint32_t>* frames_published;  // zero at start; levels too are complete below it
    std::atomic<std::uint32_t>* ended;             // zero at start, 1 once the thread is done
    synth::VoiceBlock voices;                      // the thread's own: a block's voice outputs
};

// Starts the thread at once on the built-in song and lets it run free.
// Returns false (with a line on standard error) when the system refused one.
bool start_song_render(SongRender* job);

// What the thread does, for a caller that runs it on a thread of its own.
int render_song_with_levels(void* job);

// Each voice's level at `position`: the peak of the slots of the last
// 35 ms up to it, 0 where nothing is rendered yet.
void voice_levels_at(const SongRender& job, std::uint32_t position, float levels[synth::VOICE_COUNT]);

}  // namespace player
