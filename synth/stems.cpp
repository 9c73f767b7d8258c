/*
 * Computes each block of voice outputs once, then mixes it through one master section per stem;
 * the voice machine's frames_rendered alone sets the position.
 */
#include "synth/stems.h"

#include <algorithm>
#include <cstddef>

namespace synth {

bool stems_load(StemMachines& machines, const Song& song, RenderPath path) {
    bool loaded = synth_load(machines.voices, song, path);
    // The load stands left of &&, so a failed machine doesn't keep later ones from loading.
    for (Synth& master : machines.masters) loaded = synth_load(master, song, path) && loaded;
    return loaded;
}

std::uint32_t stems_render_frames(StemMachines& machines, float* const stems[VOICE_COUNT], std::uint32_t frame_count) {
    Synth& voices = machines.voices;
    if (!voices.song.loaded) return 0;
    const std::uint32_t start = voices.frames_rendered;
    // Comparing with the frames left keeps the sum from wrapping: with 36 left, asking for 128
    // ends at SONG_FRAMES.
    const std::uint32_t end = frame_count < SONG_FRAMES - start ? start + frame_count : SONG_FRAMES;
    VoiceBlock outputs;
    while (voices.frames_rendered < end) {
        // Taken before synth_run_voices advances frames_rendered, as the stem offset needs the
        // block's first frame.
        const std::uint32_t frame = voices.frames_rendered;
        const int n = static_cast<int>(std::min<std::uint32_t>(RENDER_BLOCK, end - frame));
        synth_run_voices(voices, n, outputs);
        for (int v = 0; v < VOICE_COUNT; ++v)
            synth_run_master_hearing(machines.masters[v], n, hear_alone(outputs, v),
                                     stems[v] + 2 * std::size_t{frame - start});
    }
    return end - start;
}

}  // namespace synth
