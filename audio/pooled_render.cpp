#include "audio/pooled_render.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>

namespace audio {
namespace {

using synth::PLAN_FRAMES;
using synth::VoicePlan;
using synth::RENDER_BLOCK;
using synth::VOICE_COUNT;

std::uint32_t stretch_first(const PooledRender& r, int stretch) {
    return r.first_frame + static_cast<std::uint32_t>(stretch) * STRETCH_FRAMES;
}

std::uint32_t stretch_frames(const PooledRender& r, int stretch) {
    return std::min(STRETCH_FRAMES, r.end_frame - stretch_first(r, stretch));
}

int stretch_plans(const PooledRender& r, int stretch) {
    return static_cast<int>((stretch_frames(r, stretch) + PLAN_FRAMES - 1) / PLAN_FRAMES);
}

// Plans every stretch of `stretch`, in order.
void plan_stretch(PooledRender& r, int stretch) {
    const std::uint32_t frames = stretch_frames(r, stretch);
    for (std::uint32_t done = 0, p = 0; done < frames; done += PLAN_FRAMES, ++p)
        synth::synth_plan_voices(*r.voices, r.planner, std::min(PLAN_FRAMES, frames - done), r.plan[stretch % 2][p]);
}

// Voice `voice` over the stretch of this step.
void run_voice(PooledRender& r, int voice) {
    const int s = r.step;
    const std::uint32_t first = stretch_first(r, s);
    const std::uint32_t frames = stretch_frames(r, s);
    for (std::uint32_t done = 0, b = 0; done < frames; done += RENDER_BLOCK, ++b) {
        const int n = static_cast<int>(std::min<std::uint32_t>(RENDER_BLOCK, frames - done));
        const VoicePlan& plan = r.plan[s % 2][done / PLAN_FRAMES];
        synth::synth_run_voice(*r.voices, plan, voice, first + done, n, r.blocks[s % 2][b].voice[voice]);
    }
}

// Master section `m` over the stretch before this step's.
void run_master(PooledRender& r, int m) {
    const int s = r.step - 1;
    const std::uint32_t first = stretch_first(r, s);
    const std::uint32_t frames = stretch_frames(r, s);
    synth::VoiceBlock alone;  // the stems': one voice heard, the others silent
    if (r.each_alone) {
        for (int v = 0; v < VOICE_COUNT; ++v)
            if (v != m) alone.voice[v] = synth::BlockOutputs{};
    }
    for (std::uint32_t done = 0, b = 0; done < frames; done += RENDER_BLOCK, ++b) {
        const int n = static_cast<int>(std::min<std::uint32_t>(RENDER_BLOCK, frames - done));
        const synth::VoiceBlock& block = r.blocks[s % 2][b];
        float* out = r.out[m] + 2 * std::size_t{first + done - r.first_frame};
        if (r.each_alone) {
            alone.voice[m] = block.voice[m];
            synth::synth_run_master(*r.master[m], n, alone, out);
        } else {
            if (r.tap) {
                synth::VoiceBlock& whole = r.blocks[s % 2][b];
                synth::synth_fill_voice_copies(*r.voices, n, whole);
                r.tap(r.tap_state, first + done, n, whole);
            }
            synth::synth_run_master(*r.master[m], n, block, out);
        }
    }
}

static_assert(POOLED_JOBS <= MAX_STEP_JOBS, "a step's jobs fit the pool");

// Steps measured before the order of the jobs is made again: the voices'
// costs change as the song goes on (a voice that falls silent runs little).
constexpr int STEPS_PER_ORDER = 16;

void run_job(void* work, int index) {
    PooledRender& r = *static_cast<PooledRender*>(work);
    const int job = r.job[index];
    const auto start = std::chrono::steady_clock::now();
    if (job < VOICE_COUNT)
        run_master(r, job);
    else if (job < PLAN_JOB)
        run_voice(r, job - VOICE_COUNT);
    else
        plan_stretch(r, r.step + 1);
    r.job_nanoseconds[job] +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// Whether job `job` has work in this step: the master sections from the
// second step on, the voices up to the last stretch, the plan up to the
// one before it.
bool in_step(const PooledRender& r, int job) {
    if (job < VOICE_COUNT) return job < r.masters && r.step >= 1;
    if (job < PLAN_JOB) return r.step < r.stretches;
    return r.step + 1 < r.stretches;
}

// The first order, before any step was measured: the master sections, the
// voices with the longest programs first, the plan.
void first_order(PooledRender& r) {
    const synth::Synth& voices = *r.voices;
    std::uint8_t* next = r.order;
    for (int job = 0; job < r.masters; ++job) *next++ = static_cast<std::uint8_t>(job);
    std::uint8_t* const first_voice = next;
    for (int v = 0; v < VOICE_COUNT; ++v) *next++ = static_cast<std::uint8_t>(VOICE_COUNT + v);
    const auto units = [&](int job) {
        const int v = job - VOICE_COUNT;
        return voices.song.program_start[v + 1] - voices.song.program_start[v];
    };
    std::stable_sort(first_voice, next, [&](std::uint8_t a, std::uint8_t b) { return units(a) > units(b); });
    *next = PLAN_JOB;
    r.order_masters = r.masters;
}

// Orders the jobs so that the caller, taking them from the front, and the
// first helper, taking them from the back, get about the same time's work
// in a step: the costliest jobs one by one to the end whose share is the
// smaller, so that the cheap ones meet in the middle, where whichever
// thread is ahead takes them. Every step lists the jobs in this order, so a
// voice stays on its thread, with its state and delay lines in that
// processor's caches, until the costs change.
void order_by_cost(PooledRender& r) {
    std::uint8_t by_cost[POOLED_JOBS];
    int count = 0;
    for (int job = 0; job < POOLED_JOBS; ++job)
        if (job >= VOICE_COUNT || job < r.masters) by_cost[count++] = static_cast<std::uint8_t>(job);
    std::stable_sort(by_cost, by_cost + count,
                     [&](std::uint8_t a, std::uint8_t b) { return r.job_nanoseconds[a] > r.job_nanoseconds[b]; });
    std::int64_t front_cost = 0, back_cost = 0;
    int front = 0, back = POOLED_JOBS;
    for (int i = 0; i < count; ++i) {
        const int job = by_cost[i];
        if (front_cost <= back_cost) {
            r.order[front++] = static_cast<std::uint8_t>(job);
            front_cost += r.job_nanoseconds[job];
        } else {
            r.order[--back] = static_cast<std::uint8_t>(job);
            back_cost += r.job_nanoseconds[job];
        }
    }
    // The places of master sections not in use (the song has one) close up.
    std::move(r.order + back, r.order + POOLED_JOBS, r.order + front);
}

// The jobs of this step, in the order made for them.
int list_jobs(PooledRender& r) {
    const int listed = r.masters + VOICE_COUNT + 1;
    int count = 0;
    for (int i = 0; i < listed; ++i)
        if (in_step(r, r.order[i])) r.job[count++] = r.order[i];
    return count;
}

// After each step: once enough steps are measured, the jobs are ordered by
// what they cost in them.
void measured_step(PooledRender& r) {
    if (++r.steps_measured < STEPS_PER_ORDER) return;
    order_by_cost(r);
    std::fill(std::begin(r.job_nanoseconds), std::end(r.job_nanoseconds), 0);
    r.steps_measured = 0;
}

// Renders the call set up in `r`: frames first_frame to end_frame of the
// voices' machine, through every master section.
void render_stretches(RenderPool& pool, PooledRender& r) {
    synth::Synth& voices = *r.voices;
    if (r.order_masters != r.masters) {
        first_order(r);
        std::fill(std::begin(r.job_nanoseconds), std::end(r.job_nanoseconds), 0);
        r.steps_measured = 0;
    }
    r.stretches = static_cast<int>((r.end_frame - r.first_frame + STRETCH_FRAMES - 1) / STRETCH_FRAMES);
    synth::synth_start_planner(voices, r.planner);
    plan_stretch(r, 0);
    for (r.step = 0; r.step <= r.stretches; ++r.step) {
        render_pool_run(pool, list_jobs(r), run_job, &r);
        measured_step(r);
        if (r.step < r.stretches)
            for (int p = 0; p < stretch_plans(r, r.step); ++p) synth::synth_finish_plan(voices, r.plan[r.step % 2][p]);
    }
}

std::uint32_t call_end(const synth::Synth& synth, std::uint32_t frame_count) {
    const std::uint32_t start = synth.frames_rendered;
    return frame_count < synth::SONG_FRAMES - start ? start + frame_count : synth::SONG_FRAMES;
}

}  // namespace

std::uint32_t render_next_tapped(synth::Synth& synth, float* frames, std::uint32_t frame_count, VoiceTap tap,
                                 void* tap_state, synth::VoiceBlock& block) {
    if (!synth.song.loaded) return 0;
    const std::uint32_t start = synth.frames_rendered;
    const std::uint32_t end = call_end(synth, frame_count);
    while (synth.frames_rendered < end) {
        const std::uint32_t frame = synth.frames_rendered;
        const int n = static_cast<int>(std::min<std::uint32_t>(RENDER_BLOCK, end - frame));
        synth::synth_run_voices(synth, n, block);
        tap(tap_state, frame, n, block);
        synth::synth_run_master(synth, n, block, frames + 2 * std::size_t{frame - start});
    }
    return end - start;
}

std::uint32_t pooled_render_next(RenderPool& pool, PooledRender& render, synth::Synth& synth, float* frames,
                                 std::uint32_t frame_count, VoiceTap tap, void* tap_state) {
    if (!synth.song.loaded) return 0;
    const std::uint32_t start = synth.frames_rendered;
    const std::uint32_t end = call_end(synth, frame_count);
    if (start == end) return 0;
    if (pool.threads == 1 || !synth::synth_voices_apart(synth)) {
        if (!tap) return synth::synth_render_next(synth, frames, frame_count);
        return render_next_tapped(synth, frames, frame_count, tap, tap_state, render.blocks[0][0]);
    }
    render.voices = &synth;
    render.masters = 1;
    render.master[0] = &synth;
    render.out[0] = frames;
    render.each_alone = false;
    render.tap = tap;
    render.tap_state = tap_state;
    render.first_frame = start;
    render.end_frame = end;
    render_stretches(pool, render);
    return end - start;
}

std::uint32_t pooled_stems_next(RenderPool& pool, PooledRender& render, synth::StemMachines& machines,
                                float* const stems[synth::VOICE_COUNT], std::uint32_t frame_count) {
    synth::Synth& voices = machines.voices;
    if (pool.threads == 1 || !synth::synth_voices_apart(voices))
        return synth::stems_render_frames(machines, stems, frame_count);
    const std::uint32_t start = voices.frames_rendered;
    const std::uint32_t end = call_end(voices, frame_count);
    if (start == end) return 0;
    render.voices = &voices;
    render.masters = VOICE_COUNT;
    for (int v = 0; v < VOICE_COUNT; ++v) {
        render.master[v] = &machines.masters[v];
        render.out[v] = stems[v];
    }
    render.each_alone = true;
    render.tap = nullptr;
    render.tap_state = nullptr;
    render.first_frame = start;
    render.end_frame = end;
    render_stretches(pool, render);
    return end - start;
}

}  // namespace audio
