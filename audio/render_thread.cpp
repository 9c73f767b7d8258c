#include "audio/render_thread.h"

#include <algorithm>

#include "synth/validate.h"

namespace audio {
namespace {

// The next `n` samples through the voices, the tap and the master section.
// The voices of a block do not depend on one another until the master
// section mixes them: this is the step that could share them among threads.
void render_tapped_block(RenderJob& job, int n) {
    synth::Synth& synth = *job.synth;
    const std::uint32_t first = synth.frames_rendered;
    synth::synth_run_voices(synth, n, job.voices);
    job.tap(job.tap_state, first, n, job.voices);
    synth::synth_run_master(synth, n, job.voices, job.buffer + std::size_t{first} * CHANNELS);
}

// The next tick (less at the song's end), then its publication.
void render_tick(RenderJob& job) {
    synth::Synth& synth = *job.synth;
    const std::uint32_t end = std::min(synth.frames_rendered + synth::TICK_LENGTH, synth::SONG_FRAMES);
    if (job.tap) {
        while (synth.frames_rendered < end)
            render_tapped_block(
                job, static_cast<int>(std::min<std::uint32_t>(synth::RENDER_BLOCK, end - synth.frames_rendered)));
    } else {
        synth::synth_render_next(synth, job.buffer + std::size_t{synth.frames_rendered} * CHANNELS,
                                 end - synth.frames_rendered);
    }
    job.frames_published.store(synth.frames_rendered, std::memory_order_release);
}

int run_on_thread(void* job) {
    render_job_run(*static_cast<RenderJob*>(job));
    return 0;
}

}  // namespace

RenderOutcome render_job_run(RenderJob& job) {
    RenderOutcome outcome = RenderOutcome::done;
    if (!synth::synth_load(*job.synth, *job.song)) {
        outcome = RenderOutcome::failed;
    } else {
        while (job.synth->frames_rendered < synth::SONG_FRAMES) {
            if (job.stop_asked.load(std::memory_order_relaxed)) {
                outcome = RenderOutcome::stopped;
                break;
            }
            render_tick(job);
        }
    }
    job.outcome.store(outcome, std::memory_order_release);
    return outcome;
}

bool render_job_start(RenderJob& job, ThreadEnd end, std::string& reason) {
    return thread_start(job.thread, end, "synth", run_on_thread, &job, reason);
}

void render_job_stop(RenderJob& job) {
    job.stop_asked.store(true, std::memory_order_relaxed);
    thread_join(job.thread);
}

void render_job_wait_for(const RenderJob& job, std::uint32_t frames, void (*pause)()) {
    while (job.frames_published.load(std::memory_order_acquire) < frames &&
           job.outcome.load(std::memory_order_acquire) == RenderOutcome::rendering)
        pause();
}

std::string render_failure(const RenderJob& job) {
    return synth::describe(synth::validate_song(*job.song));
}

}  // namespace audio
