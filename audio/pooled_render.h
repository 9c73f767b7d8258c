// The song, and its stems, rendered on a render pool, bit for bit as on one
// thread. The song goes in stretches of PLAN_FRAMES along chains of work:
// the plan (the noise each voice draws), each voice, and each master section
// (one for the song, seven for the stems), each chain one stretch after
// another. A chain's next stretch may run as soon as what it reads is there:
// a voice's once its plan is, a master section's once the voices it hears
// have run that stretch, the plan's once the oldest of the stretches it
// keeps is mixed. Every thread takes whatever work is ready, its own chains
// first, so no thread waits for a step of the others to end.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/render_pool.h"
#include "synth/stems.h"
#include "synth/synth.h"

namespace audio {

// Called for each block of `n` samples from song frame `first_frame` on,
// with the seven voices' outputs before the master section mixes them:
// every frame once, in order, one block at a time, before the master
// section has mixed it, on any thread of the pool. Like the render loop it
// must not lock, allocate or make a system call.
using VoiceTap = void (*)(void* state, std::uint32_t first_frame, int n, const synth::VoiceBlock& voices);

// A stretch: the frames a chain takes at once. Short enough that what the
// voices write is still in the processors' caches when the master section
// reads it; long enough that handing it over costs little beside it.
inline constexpr std::uint32_t STRETCH_FRAMES = synth::PLAN_FRAMES;
inline constexpr int STRETCH_BLOCKS = STRETCH_FRAMES / synth::RENDER_BLOCK;
// Stretches planned, run and not yet mixed at most: how far the plan and the
// voices may run ahead of the master sections.
inline constexpr int RING_STRETCHES = 4;

// The chains, by what they do: master section m is chain m, voice v is
// chain VOICE_COUNT + v, the plan is the last.
inline constexpr int POOLED_CHAINS = 2 * synth::VOICE_COUNT + 1;
inline constexpr int PLAN_CHAIN = 2 * synth::VOICE_COUNT;

// How far a chain has got in the call being rendered, on a cache line of
// its own: only the thread running its stretch writes it.
struct alignas(64) ChainProgress {
    std::atomic<int> claimed{0};  // stretches taken by some thread
    std::atomic<int> done{0};     // stretches finished, what they wrote published
    // Nanoseconds its stretches took in this call, for the next call's
    // share of the chains among the threads.
    std::atomic<std::int64_t> nanoseconds{0};
};

// The chains' storage and the call being rendered (about 0.5 MB: a program
// keeps one in static storage or on the heap). Zero when created.
struct PooledRender {
    // The call: set by the render functions below.
    synth::Synth* voices;                      // the machine that runs the voices
    int masters;                               // master sections mixing them: 1 for the song, VOICE_COUNT for the stems
    synth::Synth* master[synth::VOICE_COUNT];  // their machines (for the song, `voices` itself)
    float* out[synth::VOICE_COUNT];            // where master m writes the call's frames, the first at out[m][0]
    bool each_alone;                           // master m hears voice m alone (the stems)
    // The voice that voice v's chain runs beside it in one walk, or -1; a
    // voice whose partner comes before it runs on the partner's chain.
    int partner[synth::VOICE_COUNT];
    VoiceTap tap;
    void* tap_state;
    std::uint32_t first_frame;  // the call's
    std::uint32_t end_frame;
    int stretches;
    int workers;  // threads of the pool the call runs on
    // The thread that takes chain c first (the others take it when they
    // have nothing of their own): shared out by what each chain cost in
    // the call before, written before the threads start.
    std::uint8_t owner[POOLED_CHAINS];
    std::int64_t last_cost[POOLED_CHAINS];  // nanoseconds, 0 before the first call
    ChainProgress chain[POOLED_CHAINS];
    // The ring: stretch s is planned into plan[s % RING_STRETCHES] and its
    // voices' outputs go to blocks[s % RING_STRETCHES].
    synth::VoicePlanner planner;
    synth::VoicePlan plan[RING_STRETCHES];
    synth::VoiceBlock blocks[RING_STRETCHES][STRETCH_BLOCKS];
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
