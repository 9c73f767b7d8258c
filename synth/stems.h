// The song's stems: for each voice, the song with only that voice reaching
// the master section.
//
// Every voice runs exactly as in the song (the same sequencer, the same
// order of noise values, its own delay lines), once for all the stems. The
// master section runs once per stem, each with a state of its own, and its
// accumulate units hear that one voice alone: the others add nothing, as if
// their outputs were zero. Its reverberation and the final clamp then apply
// as usual, so a stem holds every bit of what its voice makes of the master
// section, and where only one voice sounds its stem is the song itself.
//
// Voices are counted from 0 here, as the song's tables count them.
#pragma once

#include <cstdint>

#include "synth/song_format.h"
#include "synth/synth.h"

namespace synth {

struct StemMachines {
    Synth voices;                // runs the seven voices; its own master section never runs
    Synth masters[VOICE_COUNT];  // masters[v] runs only the master section, on voice v's outputs
};

// What stem `voice`'s master section hears of `block`: that voice, and
// silence from the others.
inline HeardVoices hear_alone(const VoiceBlock& block, int voice) {
    HeardVoices heard;
    for (int v = 0; v < VOICE_COUNT; ++v) heard.voice[v] = v == voice ? &block.voice[v] : &SILENT_OUTPUTS;
    return heard;
}

// Validates `song` and prepares every machine to render its stems from frame
// 0. Returns false on a faulty song (validate_song says why).
bool stems_load(StemMachines& machines, const Song& song, RenderPath path = RenderPath::fastest);

// Renders up to `frame_count` further frames of every stem, continuing where
// the previous call stopped and never past SONG_FRAMES: stem v's frames go to
// stems[v], interleaved left/right, this call's first frame at stems[v][0].
// Returns the number of frames written to each.
std::uint32_t stems_render_frames(StemMachines& machines, float* const stems[VOICE_COUNT], std::uint32_t frame_count);

}  // namespace synth
