#include "audio/voice_levels.h"

#include <algorithm>
#include <cmath>

namespace audio {
namespace {

constexpr std::uint32_t METER_SLOTS = 3;  // what a meter shows: 35 ms up to the position

}  // namespace

void tap_voice_levels(void* state, std::uint32_t first_frame, int n, const synth::VoiceBlock& voices) {
    VoiceLevels& levels = *static_cast<VoiceLevels*>(state);
    for (int voice = 0; voice < synth::VOICE_COUNT; ++voice) {
        const synth::BlockOutputs& out = voices.voice[voice];
        for (int k = 0; k < n; ++k) {
            const float loudest = std::max({std::fabs(out.main_left[k]), std::fabs(out.main_right[k]),
                                            std::fabs(out.aux_left[k]), std::fabs(out.aux_right[k])});
            float& peak = levels.peak[(first_frame + std::uint32_t(k)) / LEVEL_SLOT_FRAMES][voice];
            peak = std::max(peak, loudest);
        }
    }
}

void voice_levels_at(const VoiceLevels& levels, std::uint32_t published, std::uint32_t position,
                     float out[synth::VOICE_COUNT]) {
    std::fill(out, out + synth::VOICE_COUNT, 0.0f);
    const std::uint32_t last = std::min(position, synth::SONG_FRAMES - 1) / LEVEL_SLOT_FRAMES;
    const std::uint32_t first = last + 1 >= METER_SLOTS ? last + 1 - METER_SLOTS : 0;
    for (std::uint32_t slot = first; slot <= last; ++slot) {
        // Only slots the render thread has finished (and published) are read.
        if (std::min((slot + 1) * LEVEL_SLOT_FRAMES, synth::SONG_FRAMES) > published) break;
        for (int voice = 0; voice < synth::VOICE_COUNT; ++voice)
            out[voice] = std::max(out[voice], levels.peak[slot][voice]);
    }
}

}  // namespace audio
