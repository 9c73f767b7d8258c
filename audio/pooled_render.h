// The song, and its stems, rendered on a render pool, bit for bit as on one
// thread. The song goes in stretches of PLAN_FRAMES through three stages a
// step apart: planned (the noise each voice draws), its voices run apart
// (a job per voice), then mixed by the master section (a job per master
// section: one for the song, seven for the stems). A step of the pool runs
// the voices of one stretch beside the master sections of the one before
// and the plan of the one after, so that every thread has work while the
// voices of the next stretch wait for nothing but their own last stretch.
#pragma once

#include <cstdint>

#include "audio/render_pool.h"
#include "synth/stems.h"
#include "synth/synth.h"

namespace audio {

// Called for each block of `n` samples from song frame `first_frame` on,
// with the seven voices' outputs before the master section mixes them:
// every frame once, in order, one block at a time, before the master
// section has mixed it. Like the render loop it must not lock, allocate or
// make a system call.
using VoiceTap = void (*)(void* state, std::uint32_t first_frame, int n, const synth::VoiceBlock& voices);

// A stretch: the frames one step of the pool takes through a stage. Longer
// stretches meet fewer times (each meeting may wait on a thread the system
// put aside); shorter ones fill and drain the pipeline faster.
inline constexpr int STRETCH_PLANS = 8;
inline constexpr std::uint32_t STRETCH_FRAMES = STRETCH_PLANS * synth::PLAN_FRAMES;
inline constexpr int STRETCH_BLOCKS = STRETCH_FRAMES / synth::RENDER_BLOCK;

// A job of a step, by what it does: master section m is job m, voice v is
// job VOICE_COUNT + v, the plan of the next stretch is the last.
inline constexpr int POOLED_JOBS = 2 * synth::VOICE_COUNT + 1;
inline constexpr int PLAN_JOB = 2 * synth::VOICE_COUNT;

// The stages' storage and the call being rendered (about 2.3 MB: a program
// keeps one in static storage or on the heap). Zero when created.
struct PooledRender {
    // The call: set by the render functions below.
    synth::Synth* voices;              // the machine that runs the voices
    int masters;                       // master sections mixing them: 1 for the song, VOICE_COUNT for the stems
    synth::Synth* master[synth::VOICE_COUNT];  // their machines (for the song, `voices` itself)
    float* out[synth::VOICE_COUNT];    // where master m writes the call's frames, the first at out[m][0]
    bool each_alone;                   // master m hears voice m alone (the stems)
    VoiceTap tap;
    void* tap_state;
    std::uint32_t first_frame;  // the call's
    std::uint32_t end_frame;
    int stretches;
    int step;                           // the stretch whose voices run in this step
    std::uint8_t job[POOLED_JOBS];  // what the step's job i does (a JobId)
    // The order the steps list their jobs in, made from what the jobs cost
    // (see pooled_render.cpp), kept from call to call; order_masters is the
    // count of master sections it was made for, 0 before the first.
    std::uint8_t order[POOLED_JOBS];
    int order_masters;
    // Each job's time in the steps since the order was last made, in
    // nanoseconds, and how many steps that is.
    std::int64_t job_nanoseconds[POOLED_JOBS];
    int steps_measured;
    // The stages.
    synth::VoicePlanner planner;
    synth::VoicePlan plan[2][STRETCH_PLANS];  // of stretches s and s + 1, by their parity
    synth::VoiceBlock blocks[2][STRETCH_BLOCKS];  // the voices' outputs in stretches s and s - 1
};

// synth_render_next on the calling thread through `tap`: the voices, the
// tap and the master section in turn, block by block, each block's voices
// in `block`.
std::uint32_t render_next_tapped(synth::Synth& synth, float* frames, std::uint32_t frame_count, VoiceTap tap,
                                 void* tap_state, synth::VoiceBlock& block);

// Renders up to `frame_count` further frames of the song loaded in `synth`
// into `frames`, as synth_render_next does, on the pool's threads; through
// `tap` (may be null) on the way. Returns the frames written.
std::uint32_t pooled_render_next(RenderPool& pool, PooledRender& render, synth::Synth& synth, float* frames,
                                 std::uint32_t frame_count, VoiceTap tap = nullptr, void* tap_state = nullptr);

// Renders up to `frame_count` further frames of every stem, as
// stems_render_frames does, on the pool's threads: the voices once, the
// seven master sections side by side.
std::uint32_t pooled_stems_next(RenderPool& pool, PooledRender& render, synth::StemMachines& machines,
                                float* const stems[synth::VOICE_COUNT], std::uint32_t frame_count);

}  // namespace audio
