#include "audio/pooled_render.h"

#include <algorithm>
#include <cstddef>

namespace audio {
namespace {

using synth::PLAN_FRAMES;
using synth::VoicePlan;
using synth::RENDER_BLOCK;
using synth::VOICE_COUNT;

enum JobKind : std::uint8_t { MASTER, VOICE, PLAN };
static_assert(sizeof(PooledRender::job_kind) <= MAX_STEP_JOBS, "a step's jobs fit the pool");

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
            if (r.tap) r.tap(r.tap_state, first + done, n, block);
            synth::synth_run_master(*r.master[m], n, block, out);
        }
    }
}

void run_job(void* work, int index) {
    PooledRender& r = *static_cast<PooledRender*>(work);
    switch (r.job_kind[index]) {
        case MASTER:
            run_master(r, r.job_of[index]);
            break;
        case VOICE:
            run_voice(r, r.job_of[index]);
            break;
        default:
            plan_stretch(r, r.step + 1);
            break;
    }
}

// The jobs of this step, the longest first: the master sections, the
// voices, the plan. Every step lists them alike, so that the pool gives a
// voice to the same thread step after step (the caller takes them from the
// front, the first helper from the back) and its state and delay lines stay
// in that processor's caches; only a voice where the two meet changes hands.
int list_jobs(PooledRender& r) {
    int count = 0;
    const auto add = [&](JobKind kind, int of) {
        r.job_kind[count] = kind;
        r.job_of[count] = static_cast<std::uint8_t>(of);
        ++count;
    };
    if (r.step >= 1)
        for (int m = 0; m < r.masters; ++m) add(MASTER, m);
    if (r.step < r.stretches)
        for (const std::uint8_t voice : r.voice_order) add(VOICE, voice);
    if (r.step + 1 < r.stretches) add(PLAN, 0);
    return count;
}

// Renders the call set up in `r`: frames first_frame to end_frame of the
// voices' machine, through every master section.
void render_stretches(RenderPool& pool, PooledRender& r) {
    synth::Synth& voices = *r.voices;
    for (int v = 0; v < VOICE_COUNT; ++v) r.voice_order[v] = static_cast<std::uint8_t>(v);
    const auto units = [&](int v) { return voices.song.program_start[v + 1] - voices.song.program_start[v]; };
    std::stable_sort(r.voice_order, r.voice_order + VOICE_COUNT,
                     [&](std::uint8_t a, std::uint8_t b) { return units(a) > units(b); });
    r.stretches = static_cast<int>((r.end_frame - r.first_frame + STRETCH_FRAMES - 1) / STRETCH_FRAMES);
    synth::synth_start_planner(voices, r.planner);
    plan_stretch(r, 0);
    for (r.step = 0; r.step <= r.stretches; ++r.step) {
        render_pool_run(pool, list_jobs(r), run_job, &r);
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
