// How loud each voice is, for the HUD's meters: noted on the render thread
// (the render job's tap) as the voices hand the master section their
// outputs, and read by the main thread up to what the job has published.
#pragma once

#include <cstdint>

#include "synth/synth.h"

namespace audio {

// A voice's level is kept for every slot of this many frames (12 ms).
inline constexpr std::uint32_t LEVEL_SLOT_FRAMES = 512;
inline constexpr std::uint32_t LEVEL_SLOTS = (synth::SONG_FRAMES + LEVEL_SLOT_FRAMES - 1) / LEVEL_SLOT_FRAMES;

// The largest magnitude each voice hands the master section in each slot;
// zero at start.
struct VoiceLevels {
    float peak[LEVEL_SLOTS][synth::VOICE_COUNT];
};

// The render job's tap (audio::VoiceTap) over a VoiceLevels: notes the
// block's voices in their slots.
void tap_voice_levels(void* levels, std::uint32_t first_frame, int n, const synth::VoiceBlock& voices);

// Each voice's level at `position`: the peak of the slots of the last 35 ms
// up to it, 0 where fewer than `published` frames are rendered.
void voice_levels_at(const VoiceLevels& levels, std::uint32_t published, std::uint32_t position,
                     float out[synth::VOICE_COUNT]);

}  // namespace audio
