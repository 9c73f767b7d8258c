#include "audio/render_thread.h"

#include <cstdio>

#include "audio/platform.h"
#include "synth/song.h"

namespace audio {
namespace {

int render_song(void* data) {
    RenderJob& job = *static_cast<RenderJob*>(data);
    if (synth::synth_load(*job.synth, synth::builtin_song)) {
        synth::synth_render(*job.synth, job.buffer, *job.frames_published);
    } else {
        // The built-in song is checked when compiled, so this cannot happen
        // unless the tables were changed without rebuilding the checks.
        std::fputs("intro: the built-in song is faulty; the intro plays silence\n", stderr);
    }
    job.ended->store(1, std::memory_order_release);
    return 0;
}

}  // namespace

bool start_render_thread(RenderJob* job) {
    return start_thread(render_song, job);
}

void wait_for_frames(const RenderJob& job, std::uint32_t frames, void (*pause)()) {
    while (job.frames_published->load(std::memory_order_acquire) < frames &&
           job.ended->load(std::memory_order_acquire) == 0)
        pause();
}

}  // namespace audio
