// Platform code (SDL2 threads).
#include "audio/render_thread.h"

#include <SDL.h>
#include <cstdio>

#include "synth/song.h"

namespace audio {
namespace {

int render_song(void* data) {
    RenderJob& job = *static_cast<RenderJob*>(data);
    if (!synth::synth_load(*job.synth, synth::builtin_song)) {
        // The built-in song is checked when compiled, so this cannot happen
        // unless the tables were changed without rebuilding the checks.
        std::fputs("intro: the built-in song is faulty; the intro plays silence\n", stderr);
        return 0;
    }
    synth::synth_render(*job.synth, job.buffer, *job.frames_published);
    return 0;
}

}  // namespace

int start_render_thread(RenderJob* job) {
    SDL_Thread* thread = SDL_CreateThread(render_song, "synth", job);
    if (thread == nullptr) {
        std::fprintf(stderr, "intro: cannot start the synthesizer thread (%s); the intro plays silence\n",
                     SDL_GetError());
        return 0;
    }
    SDL_DetachThread(thread);
    return 1;
}

}  // namespace audio
