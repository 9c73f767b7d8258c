#include "player/voice_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/platform.h"
#include "synth/song.h"

namespace player {
namespace {

constexpr std::uint32_t METER_SLOTS = 3;  // what a meter shows: 35 ms up to the position

// The one place that uses the synthesizer's rendering split at the master
// section: the voices run, their outputs are measured, then the master
// section makes the song's frames from them, the same bits as rendering
// straight through.
void render_block(SongRender& job, int n) {
    synth::Synth& synth = *job.synth;
    const std::uint32_t first = synth.frames_rendered;
    synth::synth_run_voices(synth, n, job.voices);
    for (int voice = 0; voice < synth::VOICE_COUNT; ++voice) {
        const synth::BlockOutputs& out = job.voices.voice[voice];
        for (int k = 0; k < n; ++k) {
            const float loudest = std::max({std::fabs(out.main_left[k]), std::fabs(out.main_right[k]),
                                            std::fabs(out.aux_left[k]), std::fabs(out.aux_right[k])});
            float& peak = job.levels->peak[(first + std::uint32_t(k)) / LEVEL_SLOT_FRAMES][voice];
            peak = std::max(peak, loudest);
        }
    }
    synth::synth_run_master(synth, n, job.voices, job.buffer + 2 * std::size_t{first});
}

}  // namespace

int render_song_with_levels(void* data) {
    SongRender& job = *static_cast<SongRender*>(data);
    if (synth::synth_load(*job.synth, synth::builtin_song)) {
        while (job.synth->frames_rendered < synth::SONG_FRAMES) {
            const int n = static_cast<int>(
                std::min<std::uint32_t>(synth::RENDER_BLOCK, synth::SONG_FRAMES - job.synth->frames_rendered));
            render_block(job, n);
            job.frames_published->store(job.synth->frames_rendered, std::memory_order_release);
        }
    } else {
        // The built-in song is checked when compiled, so this cannot happen
        // unless the tables were changed without rebuilding the checks.
        std::fputs("intro-player: the built-in song is faulty; the player plays silence\n", stderr);
    }
    job.ended->store(1, std::memory_order_release);
    return 0;
}

bool start_song_render(SongRender* job) {
    return audio::start_thread(render_song_with_levels, job) != 0;
}

void voice_levels_at(const SongRender& job, std::uint32_t position, float levels[synth::VOICE_COUNT]) {
    std::fill(levels, levels + synth::VOICE_COUNT, 0.0f);
    const std::uint32_t published = job.frames_published->load(std::memory_order_acquire);
    const std::uint32_t last = std::min(position, synth::SONG_FRAMES - 1) / LEVEL_SLOT_FRAMES;
    const std::uint32_t first = last + 1 >= METER_SLOTS ? last + 1 - METER_SLOTS : 0;
    for (std::uint32_t slot = first; slot <= last; ++slot) {
        // Only slots the thread has finished (and published) are read.
        if (std::min((slot + 1) * LEVEL_SLOT_FRAMES, synth::SONG_FRAMES) > published) break;
        for (int voice = 0; voice < synth::VOICE_COUNT; ++voice)
            levels[voice] = std::max(levels[voice], job.levels->peak[slot][voice]);
    }
}

}  // namespace player
