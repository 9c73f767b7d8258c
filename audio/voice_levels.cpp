#include "audio/voice_levels.h"

#include <algorithm>
#include <cstdint>

#include "synth/bit_cast.h"

namespace audio {
namespace {

constexpr std::uint32_t METER_SLOTS = 3;  // what a meter shows: 35 ms up to the position

// The largest magnitude in out[first, end) of any of the four outputs, as
// the bits of a float. Magnitudes order as their bits do, so the peak is
// an integer maximum, which the compiler takes in vectors (a float maximum
// it may not reorder).
std::uint32_t peak_bits(const synth::BlockOutputs& out, int first, int end) {
    std::uint32_t peak = 0;
    for (const float* values : {out.main_left, out.main_right, out.aux_left, out.aux_right})
        for (int k = first; k < end; ++k) peak = std::max(peak, synth::bit_cast<std::uint32_t>(values[k]) & 0x7FFFFFFFu);
    return peak;
}

}  // namespace

void tap_voice_levels(void* state, std::uint32_t first_frame, int n, const synth::VoiceBlock& voices) {
    VoiceLevels& levels = *static_cast<VoiceLevels*>(state);
    // The block in pieces that each lie in one slot.
    for (int first = 0; first < n;) {
        const std::uint32_t slot = (first_frame + std::uint32_t(first)) / LEVEL_SLOT_FRAMES;
        const int end = static_cast<int>(std::min<std::uint32_t>(n, (slot + 1) * LEVEL_SLOT_FRAMES - first_frame));
        for (int voice = 0; voice < synth::VOICE_COUNT; ++voice) {
            float& peak = levels.peak[slot][voice];
            peak = std::max(peak, synth::bit_cast<float>(peak_bits(voices.voice[voice], first, end)));
        }
        first = end;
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
