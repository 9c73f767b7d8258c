// The built-in song's programs laid out when compiled; fast_path.h says why.
//
// Each program is split in two. Its head runs sample by sample, all voices in
// order, exactly as the interpreter runs them. Its tail, the units at its end
// that only delay and route, then runs over the block, unit after unit.
// Nothing in a tail reads what a later sample's head writes, and delay lines
// share no state but the DC records' separate fields, so every unit sees the
// same values in the same order and every output bit is the same.
#include "synth/fast_path/fast_path.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "synth/fast_path/delay_block.h"
#include "synth/run_unit.h"
#include "synth/song.h"
#include "synth/song_walk.h"
#include "synth/synth.h"

namespace synth {
namespace fast_path {
namespace {

struct PlannedUnit {
    std::uint8_t code;
    std::uint8_t last;        // its last parameter byte: the selector, for kinds that have one
    std::uint8_t depth;       // stack depth before it runs
    std::uint8_t first_line;  // pool record of its first delay line
};

struct ProgramPlan {
    PlannedUnit unit[UNITS_PER_VOICE + 1];  // ends with END_OF_PROGRAM, at the depth the program ends with
    int tail;                               // position of the first unit of the tail
    int end;                                // position of END_OF_PROGRAM
};

// The kinds that may run in a tail: they keep nothing in their slots and do
// not test the note, so a later sample's head cannot change what they see.
// accumulate reads the voices' outputs of its own sample, which the block
// holds for every voice only once all voices have run: in the master section.
constexpr bool runs_in_tail(std::uint8_t code, bool master) {
    return code == Delay::traits.code || code == StackOp::traits.code || code == Pan::traits.code ||
           code == Output::traits.code || (master && code == Accumulate::traits.code);
}

struct Planner {
    std::array<ProgramPlan, PROGRAM_COUNT> plans{};

    constexpr SongCheck unit(const WalkedUnit& u) {
        plans[u.program].unit[u.position] = {u.code, u.bytes.empty() ? std::uint8_t{0} : u.bytes.back(),
                                             static_cast<std::uint8_t>(u.depth),
                                             static_cast<std::uint8_t>(u.first_line)};
        return SongCheck{};
    }

    constexpr SongCheck program_end(const WalkedProgram& p) {
        ProgramPlan& plan = plans[p.program];
        plan.unit[p.units] = {END_OF_PROGRAM, 0, static_cast<std::uint8_t>(p.depth), 0};
        plan.end = p.units;
        // A voice's tail starts at the first delay of the tail units that end
        // it, so that no unit runs over a block without a delay to gain from;
        // a voice without one is all head. The master section is all tail.
        const bool master = p.program == MASTER_RECORD;
        plan.tail = plan.end;
        for (int u = plan.end - 1; u >= 0 && runs_in_tail(plan.unit[u].code, master); --u)
            if (plan.unit[u].code == Delay::traits.code || master) plan.tail = u;
        return SongCheck{};
    }
};

constexpr std::array<ProgramPlan, PROGRAM_COUNT> plan_song(const Song& song) {
    Planner planner;
    walk_song(song, planner);
    return planner.plans;
}

constexpr std::array<ProgramPlan, PROGRAM_COUNT> PLAN = plan_song(builtin_song);
static_assert(PLAN[MASTER_RECORD].tail == 0, "the master section runs as one block");

// A unit's parameters with its selector byte made a constant, so that the
// waveform, filter outputs, operation, store destination, line count or
// accumulate source is chosen when compiled.
template <class Kind, std::uint8_t Selector>
[[gnu::always_inline]] inline typename Kind::Parameters with_selector(const DecodedUnit& unit) {
    typename Kind::Parameters parameters = parameters_of<Kind>(unit);
    parameters.*(Kind::selector) = Selector;
    return parameters;
}

// Runs units [Position, End) of a program for one sample, the stack in `stack`.
template <int Program, int Position, int End>
[[gnu::always_inline]] inline void run_head(Synth& synth, const DecodedUnit* units, double* stack) {
    if constexpr (Position < End) {
        constexpr PlannedUnit planned = PLAN[Program].unit[Position];
        using Kind = KindWithCode<planned.code>;
        SampleIo io{stack + planned.depth, synth, Program, Position, planned.first_line};
        UnitSlot& slot = synth.voices[Program].units[Position];
        if constexpr (HasSelector<Kind>)
            run_unit<Kind>(with_selector<Kind, planned.last>(units[Position]), io, slot);
        else
            run_unit<Kind>(parameters_of<Kind>(units[Position]), io, slot);
        run_head<Program, Position + 1, End>(synth, units, stack);
    }
}

// One sample of a voice: the sequencer at a tick's first sample, its head,
// the voice-off check; keeps the stack it leaves for the tail, and the
// record's outputs where the head wrote them.
template <int Program>
[[gnu::always_inline]] inline void run_voice_head(Synth& synth, std::uint32_t tick, std::uint32_t sample, int k) {
    constexpr ProgramPlan plan = PLAN[Program];
    if (sample == 0) update_voice(synth, Program, tick);
    Voice& record = synth.voices[Program];
    double stack[STACK_CAPACITY];
    run_head<Program, 0, plan.tail>(synth, synth.song.units + synth.song.program_start[Program], stack);
    voice_off_check(record);
    for (int i = 0; i < plan.unit[plan.tail].depth; ++i) synth.block.stack[Program][i * RENDER_BLOCK + k] = stack[i];
    if constexpr (plan.tail == plan.end) {
        BlockOutputs& out = synth.block.outputs[Program];
        out.aux_left[k] = record.outputs.aux_left;
        out.aux_right[k] = record.outputs.aux_right;
        out.main_left[k] = record.outputs.main_left;
        out.main_right[k] = record.outputs.main_right;
    }
}

// A tail unit's view of the stack at one sample of the block: level i of
// sample k lives at [i * RENDER_BLOCK + k].
struct LaneTop {
    double* first_free;
    double& operator[](int level) const { return first_free[level * RENDER_BLOCK]; }
};

// A program's four outputs at one sample of the block.
struct LaneOutputs {
    float& aux_left;
    float& aux_right;
    float& main_left;
    float& main_right;
};

// What a tail unit reaches at sample k of the block.
struct LaneIo {
    LaneTop top;
    FastPathBuffers& block;
    int program;
    int k;

    LaneOutputs outputs() const {
        BlockOutputs& out = block.outputs[program];
        return {out.aux_left[k], out.aux_right[k], out.main_left[k], out.main_right[k]};
    }
    OutputPairs voice_outputs(int voice) const {
        const BlockOutputs& out = block.outputs[voice];
        return {out.aux_left[k], out.aux_right[k], out.main_left[k], out.main_right[k]};
    }
};

// Whether the units at Position are delay, exchange, delay, exchange, with
// few enough lines between them to run side by side.
template <int Program, int Position>
constexpr bool pairs_with_next_delay() {
    if constexpr (Position + 3 >= UNITS_PER_VOICE) {
        return false;
    } else {
        constexpr const PlannedUnit* u = PLAN[Program].unit;
        return u[Position].code == Delay::traits.code && u[Position + 1].code == StackOp::traits.code &&
               u[Position + 1].last == StackOp::EXCHANGE && u[Position + 2].code == Delay::traits.code &&
               u[Position + 3].code == StackOp::traits.code && u[Position + 3].last == StackOp::EXCHANGE &&
               u[Position].last + u[Position + 2].last <= 4;
    }
}

// Runs the tail of a program from Position over `n` samples.
template <int Program, int Position>
[[gnu::always_inline]] inline void run_tail(Synth& synth, const DecodedUnit* units, double* stack, int n) {
    constexpr PlannedUnit planned = PLAN[Program].unit[Position];
    if constexpr (planned.code != END_OF_PROGRAM) {
        constexpr int d = planned.depth;
        if constexpr (planned.code == Delay::traits.code && pairs_with_next_delay<Program, Position>()) {
            // delay, exchange, delay, exchange: the two units work on the two
            // channels and run side by side; the exchanges cancel.
            constexpr PlannedUnit second = PLAN[Program].unit[Position + 2];
            fast_path::run_delays_block<planned.last, second.last>(
                parameters_of<Delay>(units[Position]), delay_lines_from(synth, planned.first_line),
                &parameters_of<Delay>(units[Position + 2]), delay_lines_from(synth, second.first_line),
                stack + (d - 1) * RENDER_BLOCK, stack + (d - 2) * RENDER_BLOCK, n);
            run_tail<Program, Position + 4>(synth, units, stack, n);
        } else {
            if constexpr (planned.code == Delay::traits.code) {
                const DelayLines lines = delay_lines_from(synth, planned.first_line);
                fast_path::run_delays_block<planned.last, 0>(parameters_of<Delay>(units[Position]), lines, nullptr,
                                                             lines, stack + (d - 1) * RENDER_BLOCK, nullptr, n);
            } else {
                using Kind = KindWithCode<planned.code>;
                static_assert(!HasState<Kind> && !Kind::traits.tests_note,
                              "a tail unit keeps no state and ignores the note");
                const typename Kind::Parameters parameters = [&] {
                    if constexpr (HasSelector<Kind>)
                        return with_selector<Kind, planned.last>(units[Position]);
                    else
                        return parameters_of<Kind>(units[Position]);
                }();
                for (int k = 0; k < n; ++k) {
                    LaneIo io{LaneTop{stack + d * RENDER_BLOCK + k}, synth.block, Program, k};
                    Kind::run(io, parameters);
                }
            }
            run_tail<Program, Position + 1>(synth, units, stack, n);
        }
    }
}

template <int Program>
[[gnu::always_inline]] inline void run_program_tail(Synth& synth, int n) {
    constexpr ProgramPlan plan = PLAN[Program];
    if constexpr (plan.tail < plan.end)
        run_tail<Program, plan.tail>(synth, synth.song.units + synth.song.program_start[Program],
                                     synth.block.stack[Program], n);
    // The record keeps the outputs of the block's last sample, as if it had
    // run sample by sample.
    const BlockOutputs& out = synth.block.outputs[Program];
    synth.voices[Program].outputs = {out.aux_left[n - 1], out.aux_right[n - 1], out.main_left[n - 1],
                                     out.main_right[n - 1]};
}

// Where the target has ifuncs (GNU/Linux on x86-64), the render path is also
// built for newer processors and the best clone is chosen when the program is
// loaded. The clones' resolver runs while the program is being relocated,
// before ThreadSanitizer's runtime is up, and crashes there when instrumented.
#if defined(__x86_64__) && defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define RENDER_CLONES [[gnu::target_clones("default", "arch=x86-64-v2", "arch=x86-64-v3")]]
#else
#define RENDER_CLONES
#endif

template <int... Voices>
[[gnu::always_inline]] inline void run_voice_heads(Synth& synth, std::uint32_t tick, std::uint32_t sample, int k,
                                                   std::integer_sequence<int, Voices...>) {
    (run_voice_head<Voices>(synth, tick, sample, k), ...);
}

template <int... Programs>
[[gnu::always_inline]] inline void run_program_tails(Synth& synth, int n, std::integer_sequence<int, Programs...>) {
    (run_program_tail<Programs>(synth, n), ...);
}

// `n` samples of the voices: their heads sample by sample, then their tails
// over the block. Afterwards block.outputs[v] holds voice v's outputs at
// every sample of the block.
[[gnu::always_inline]] inline void run_voices_block(Synth& synth, std::uint32_t tick, std::uint32_t sample, int n) {
    constexpr auto voices = std::make_integer_sequence<int, VOICE_COUNT>{};
    for (int k = 0; k < n; ++k) {
        run_voice_heads(synth, tick, sample, k, voices);
        if (++sample == TICK_LENGTH) {
            sample = 0;
            ++tick;
        }
    }
    run_program_tails(synth, n, voices);
}

// The master section over the block, on the voices' outputs in
// block.outputs, and the `n` clamped frames it gives.
[[gnu::always_inline]] inline void run_master_block(Synth& synth, int n, float* frames) {
    synth.voices[MASTER_RECORD].note = VOICE_COUNT;
    run_program_tail<MASTER_RECORD>(synth, n);
    const BlockOutputs& master = synth.block.outputs[MASTER_RECORD];
    for (int k = 0; k < n; ++k) {
        frames[2 * k] = clamp_sample(master.main_left[k]);
        frames[2 * k + 1] = clamp_sample(master.main_right[k]);
    }
}

// `n` samples of the song: the voices, then the master section.
RENDER_CLONES void render_block(Synth& synth, std::uint32_t tick, std::uint32_t sample, int n, float* frames) {
    run_voices_block(synth, tick, sample, n);
    run_master_block(synth, n, frames);
}

// The two halves apart, for renderers that feed one run of the voices to
// several master sections.
RENDER_CLONES void render_voices(Synth& synth, std::uint32_t tick, std::uint32_t sample, int n) {
    run_voices_block(synth, tick, sample, n);
}

RENDER_CLONES void render_master(Synth& synth, int n, float* frames) { run_master_block(synth, n, frames); }

template <typename T>
bool same_table(std::span<const T> a, std::span<const T> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace
}  // namespace fast_path

bool fast_path_serves(const Song& song) {
    using fast_path::same_table;
    return same_table(song.programs, builtin_song.programs) && same_table(song.values, builtin_song.values) &&
           same_table(song.patterns, builtin_song.patterns) &&
           same_table(song.pattern_lists, builtin_song.pattern_lists) &&
           same_table(song.delay_times, builtin_song.delay_times);
}

void render_fast_path_block(Synth& synth, std::uint32_t tick, std::uint32_t sample, int n, float* frames) {
    fast_path::render_block(synth, tick, sample, n, frames);
}

void render_fast_path_voices(Synth& synth, std::uint32_t tick, std::uint32_t sample, int n) {
    fast_path::render_voices(synth, tick, sample, n);
}

void render_fast_path_master(Synth& synth, int n, float* frames) { fast_path::render_master(synth, n, frames); }

}  // namespace synth
