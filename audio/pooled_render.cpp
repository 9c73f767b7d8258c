#include "audio/pooled_render.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstddef>

#include "audio/pool_platform.h"

namespace audio {
namespace {

using synth::RENDER_BLOCK;
using synth::VOICE_COUNT;

static_assert(STRETCH_FRAMES == synth::PLAN_FRAMES, "a stretch is one plan");
static_assert(STRETCH_FRAMES % RENDER_BLOCK == 0, "a stretch is whole blocks");
static_assert(POOLED_CHAINS <= 255, "an owner fits a byte");

std::uint32_t stretch_first(const PooledRender& r, int stretch) {
    return r.first_frame + static_cast<std::uint32_t>(stretch) * STRETCH_FRAMES;
}

std::uint32_t stretch_frames(const PooledRender& r, int stretch) {
    return std::min(STRETCH_FRAMES, r.end_frame - stretch_first(r, stretch));
}

bool is_voice(int chain) { return chain >= VOICE_COUNT && chain < PLAN_CHAIN; }

// Whether voice v runs on its partner's chain.
bool runs_beside(const PooledRender& r, int v) { return r.partner[v] >= 0 && r.partner[v] < v; }

// The chains this call runs: the song has one master section, the stems
// seven; a voice that runs on its partner's chain has none of its own.
bool in_use(const PooledRender& r, int chain) {
    if (is_voice(chain)) return !runs_beside(r, chain - VOICE_COUNT);
    return chain == PLAN_CHAIN || chain < r.masters;
}

void plan_stretch(PooledRender& r, int s) {
    synth::synth_plan_voices(*r.voices, r.planner, stretch_frames(r, s), r.plan[s % RING_STRETCHES]);
}

void run_voice(PooledRender& r, int voice, int s) {
    const std::uint32_t first = stretch_first(r, s);
    const std::uint32_t frames = stretch_frames(r, s);
    const synth::VoicePlan& plan = r.plan[s % RING_STRETCHES];
    const int partner = r.partner[voice];
    for (std::uint32_t done = 0, b = 0; done < frames; done += RENDER_BLOCK, ++b) {
        const int n = static_cast<int>(std::min<std::uint32_t>(RENDER_BLOCK, frames - done));
        synth::VoiceBlock& block = r.blocks[s % RING_STRETCHES][b];
        if (partner >= 0)
            synth::synth_run_voice_pair(*r.voices, plan, voice, partner, first + done, n, block.voice[voice],
                                        block.voice[partner]);
        else
            synth::synth_run_voice(*r.voices, plan, voice, first + done, n, block.voice[voice]);
    }
}

void run_master(PooledRender& r, int m, int s) {
    const std::uint32_t first = stretch_first(r, s);
    const std::uint32_t frames = stretch_frames(r, s);
    for (std::uint32_t done = 0, b = 0; done < frames; done += RENDER_BLOCK, ++b) {
        const int n = static_cast<int>(std::min<std::uint32_t>(RENDER_BLOCK, frames - done));
        synth::VoiceBlock& block = r.blocks[s % RING_STRETCHES][b];
        float* out = r.out[m] + 2 * std::size_t{first + done - r.first_frame};
        if (r.each_alone) {
            synth::synth_run_master_hearing(*r.master[m], n, synth::hear_alone(block, m), out);
        } else {
            if (r.tap) {
                synth::synth_fill_voice_copies(*r.voices, n, block);
                r.tap(r.tap_state, first + done, n, block);
            }
            synth::synth_run_master(*r.master[m], n, block, out);
        }
    }
}

// Whether chain `chain` may run stretch `s` now: its stretch before has
// ended, and what the stretch reads is published. The plan reuses the
// place of the stretch RING_STRETCHES before, once every master section has
// mixed it (and so every voice has run it).
bool ready(const PooledRender& r, int chain, int s) {
    if (r.chain[chain].done.load(std::memory_order_acquire) != s) return false;
    if (chain == PLAN_CHAIN) {
        for (int m = 0; m < r.masters; ++m)
            if (r.chain[m].done.load(std::memory_order_acquire) <= s - RING_STRETCHES) return false;
        return true;
    }
    if (is_voice(chain)) return r.chain[PLAN_CHAIN].done.load(std::memory_order_acquire) > s;
    if (r.each_alone) return r.chain[VOICE_COUNT + chain].done.load(std::memory_order_acquire) > s;
    for (int v = 0; v < VOICE_COUNT; ++v)
        if (r.chain[VOICE_COUNT + v].done.load(std::memory_order_acquire) <= s) return false;
    return true;
}

// A chain's next stretch, as a thread found it ready.
struct Work {
    int chain = -1;  // none
    int stretch = 0;
};

// What thread `worker` should take next among its own chains (`own`) or
// the others': the plan whenever it may run (the voices wait on it), else
// the stretch furthest behind, so that what a stretch's voices write is
// mixed soon after.
Work pick(const PooledRender& r, int worker, bool own) {
    Work best;
    int best_stretch = INT_MAX;
    for (int c = POOLED_CHAINS - 1; c >= 0; --c) {  // the plan first, then the voices, then the master sections
        if (!in_use(r, c) || (r.owner[c] == worker) != own) continue;
        const int s = r.chain[c].claimed.load(std::memory_order_relaxed);
        if (s >= r.stretches || s >= best_stretch || !ready(r, c, s)) continue;
        best = {c, s};
        if (c == PLAN_CHAIN) break;
        best_stretch = s;
    }
    return best;
}

// Claims and runs stretch `work.stretch` of its chain, unless another
// thread claimed it first.
bool run(PooledRender& r, Work work) {
    ChainProgress& progress = r.chain[work.chain];
    int s = work.stretch;
    if (!progress.claimed.compare_exchange_strong(s, s + 1, std::memory_order_relaxed)) return false;
    s = work.stretch;
    const auto start = std::chrono::steady_clock::now();
    if (work.chain == PLAN_CHAIN)
        plan_stretch(r, s);
    else if (is_voice(work.chain))
        run_voice(r, work.chain - VOICE_COUNT, s);
    else
        run_master(r, work.chain, s);
    progress.nanoseconds.fetch_add(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count(),
        std::memory_order_relaxed);
    if (is_voice(work.chain)) {
        // The partner's outputs are there too.
        if (const int partner = r.partner[work.chain - VOICE_COUNT]; partner >= 0)
            r.chain[VOICE_COUNT + partner].done.store(s + 1, std::memory_order_release);
    }
    progress.done.store(s + 1, std::memory_order_release);
    return true;
}

bool all_mixed(const PooledRender& r) {
    for (int m = 0; m < r.masters; ++m)
        if (r.chain[m].done.load(std::memory_order_acquire) < r.stretches) return false;
    return true;
}

// A thread that finds nothing ready spins this many times before it gives
// way to other threads: a stretch of a voice takes some microseconds, but
// the thread it waits for may have been put aside by the system.
constexpr int SPINS_BEFORE_GIVING_WAY = 2000;

inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// One thread's part: its own chains first, the others' when it has nothing
// of its own to do, until every stretch is mixed. Any number of threads may
// take part, each under a number of its own; one alone renders everything.
void work(void* render, int worker) {
    PooledRender& r = *static_cast<PooledRender*>(render);
    for (int idle = 0; !all_mixed(r);) {
        Work next = pick(r, worker, true);
        if (next.chain < 0) next = pick(r, worker, false);
        if (next.chain >= 0 && run(r, next)) {
            idle = 0;
        } else if (++idle < SPINS_BEFORE_GIVING_WAY) {
            pause_briefly();
        } else {
            pool_give_way();
        }
    }
}

// What a chain is thought to cost before any was measured: its units and
// delay lines.
std::int64_t first_guess(const PooledRender& r, int chain) {
    const synth::DecodedSong& song = r.voices->song;
    if (chain == PLAN_CHAIN) return 1;
    const int program = is_voice(chain) ? chain - VOICE_COUNT : synth::MASTER_RECORD;
    const auto units_and_lines = [&](int program) {
        std::int64_t guess = 0;
        for (int u = song.program_start[program]; u < song.program_start[program + 1]; ++u) {
            guess += 1;
            if (song.units[u].code == synth::DELAY)
                guess += synth::parameters_in<synth::Delay>(song.units[u].parameters).count;
        }
        return guess;
    };
    const int partner = is_voice(chain) ? r.partner[program] : -1;
    return units_and_lines(program) + (partner >= 0 ? units_and_lines(partner) : 0);
}

// Shares the chains out among the threads by what they cost in the call
// before, so that each thread has about as much to do. A master section
// reads what its voices write, 16 bytes a frame from each, which costs most
// where they ran on another processor: for the stems each master section
// goes with the one voice it hears; the song's master section goes with
// the cheapest voices up to its thread's share, so that only the costliest
// few cross.
void share_chains(PooledRender& r) {
    std::int64_t cost[POOLED_CHAINS] = {};
    std::int64_t total = 0;
    for (int c = 0; c < POOLED_CHAINS; ++c) {
        if (!in_use(r, c)) continue;
        cost[c] = r.last_cost[c] > 0 ? r.last_cost[c] : first_guess(r, c);
        total += cost[c];
    }
    // Chains that go to a thread together.
    struct Group {
        int chain[2];
        int count;
        std::int64_t cost;
    };
    Group groups[POOLED_CHAINS];
    int group_count = 0;
    const auto group = [&](int a, int b) {
        groups[group_count++] = {{a, b}, b < 0 ? 1 : 2, cost[a] + (b < 0 ? 0 : cost[b])};
    };
    std::int64_t load[MAX_RENDER_THREADS] = {};
    if (r.each_alone) {
        for (int v = 0; v < VOICE_COUNT; ++v) group(v, VOICE_COUNT + v);
    } else {
        r.owner[0] = 0;
        load[0] = cost[0];
        int voices[VOICE_COUNT];
        int voice_chains = 0;
        for (int v = 0; v < VOICE_COUNT; ++v)
            if (in_use(r, VOICE_COUNT + v)) voices[voice_chains++] = VOICE_COUNT + v;
        std::stable_sort(voices, voices + voice_chains, [&](int a, int b) { return cost[a] < cost[b]; });
        const std::int64_t share = total / r.workers;
        int v = 0;
        // The next voice joins while that brings the thread nearer its share.
        for (; v < voice_chains && std::abs(load[0] + cost[voices[v]] - share) < std::abs(load[0] - share); ++v) {
            r.owner[voices[v]] = 0;
            load[0] += cost[voices[v]];
        }
        for (; v < voice_chains; ++v) group(voices[v], -1);
    }
    group(PLAN_CHAIN, -1);
    // The costliest first, each to the thread with the least so far.
    std::stable_sort(groups, groups + group_count, [](const Group& a, const Group& b) { return a.cost > b.cost; });
    for (int g = 0; g < group_count; ++g) {
        const int least = static_cast<int>(std::min_element(load, load + r.workers) - load);
        for (int i = 0; i < groups[g].count; ++i) r.owner[groups[g].chain[i]] = static_cast<std::uint8_t>(least);
        load[least] += groups[g].cost;
    }
}

// Renders the call set up in `r`: frames first_frame to end_frame of the
// voices' machine, through every master section.
void render_call(RenderPool& pool, PooledRender& r) {
    r.stretches = static_cast<int>((r.end_frame - r.first_frame + STRETCH_FRAMES - 1) / STRETCH_FRAMES);
    r.workers = pool.threads;
    for (int v = 0; v < VOICE_COUNT; ++v) r.partner[v] = synth::synth_voice_partner(*r.voices, v);
    share_chains(r);
    for (ChainProgress& progress : r.chain) {
        progress.claimed.store(0, std::memory_order_relaxed);
        progress.done.store(0, std::memory_order_relaxed);
        progress.nanoseconds.store(0, std::memory_order_relaxed);
    }
    synth::synth_start_planner(*r.voices, r.planner);
    render_pool_run(pool, r.workers, work, &r);
    for (int c = 0; c < POOLED_CHAINS; ++c)
        if (const std::int64_t spent = r.chain[c].nanoseconds.load(std::memory_order_relaxed); spent > 0)
            r.last_cost[c] = spent;
    synth::synth_finish_plan(*r.voices, r.plan[(r.stretches - 1) % RING_STRETCHES]);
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
    render_call(pool, render);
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
    render_call(pool, render);
    return end - start;
}

}  // namespace audio
