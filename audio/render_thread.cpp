#include "audio/render_thread.h"

#include <algorithm>
#include <memory>
#include <new>

#include "synth/validate.h"

namespace audio {
namespace {

// A job with helpers renders this much between looks at a stop: its
// stretches run as a pipeline that fills and drains once per call.
constexpr std::uint32_t POOLED_CALL_FRAMES = 4 * synth::TICK_LENGTH;

// The next tick (less at the song's end), or the next call's worth on the
// pool, then its publication.
void render_next(RenderJob& job, RenderPool& pool, PooledRender* pooled) {
    synth::Synth& synth = *job.synth;
    float* const at = job.buffer + std::size_t{synth.frames_rendered} * CHANNELS;
    if (pooled)
        pooled_render_next(pool, *pooled, synth, at, POOLED_CALL_FRAMES, job.tap, job.tap_state);
    else if (job.tap)
        render_next_tapped(synth, at, synth::TICK_LENGTH, job.tap, job.tap_state, job.voices);
    else
        synth::synth_render_next(synth, at, synth::TICK_LENGTH);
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
        // Helpers, where asked for; without them (no memory, no threads) the
        // job renders on its own thread all the same.
        RenderPool pool;
        std::unique_ptr<PooledRender> pooled;
        if (job.threads > 1) {
            pooled.reset(new (std::nothrow) PooledRender{});
            std::string reason;
            if (pooled) render_pool_start(pool, job.threads, reason);
            if (pool.threads == 1) pooled.reset();
        }
        while (job.synth->frames_rendered < synth::SONG_FRAMES) {
            if (job.stop_asked.load(std::memory_order_relaxed)) {
                outcome = RenderOutcome::stopped;
                break;
            }
            render_next(job, pool, pooled.get());
        }
        render_pool_stop(pool);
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
