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
#include "synth/voice_walk.h"

namespace synth {
namespace fast_path {
namespace {

struct PlannedUnit {
    std::uint8_t code;
    std::uint8_t last;        // its last parameter byte: the selector, for kinds that have one
    std::uint8_t depth;       // stack depth before it runs
    std::uint8_t first_line;  // pool record of its first delay line
    std::uint8_t reach;       // depth plus its working room: the stack levels it may touch
};

struct ProgramPlan {
    PlannedUnit unit[UNITS_PER_VOICE + 1];  // ends with END_OF_PROGRAM, at the depth the program ends with
    int tail;                               // position of the first unit of the tail
    int end;                                // position of END_OF_PROGRAM
    int tail_levels;                        // stack levels its tail works in over a block
    int output_units;                       // how many output units it has
    bool pan_then_output;                   // its last output unit comes right after a pan
    bool aux_as_main;                       // its last output unit's aux factor is its gain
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
                                             static_cast<std::uint8_t>(u.first_line),
                                             static_cast<std::uint8_t>(u.depth + u.stack.room)};
        if (u.code == Output::traits.code) {
            ProgramPlan& plan = plans[u.program];
            ++plan.output_units;
            plan.pan_then_output = u.position > 0 && plan.unit[u.position - 1].code == Pan::traits.code;
            plan.aux_as_main = u.bytes[0] == u.bytes[1];
        }
        return SongCheck{};
    }

    constexpr SongCheck program_end(const WalkedProgram& p) {
        ProgramPlan& plan = plans[p.program];
        plan.unit[p.units] = {END_OF_PROGRAM, 0, static_cast<std::uint8_t>(p.depth), 0, 0};
        plan.end = p.units;
        // A voice's tail starts at the first delay of the tail units that end
        // it, so that no unit runs over a block without a delay to gain from;
        // a voice without one is all head. The master section is all tail.
        const bool master = p.program == MASTER_RECORD;
        plan.tail = plan.end;
        for (int u = plan.end - 1; u >= 0 && runs_in_tail(plan.unit[u].code, master); --u)
            if (plan.unit[u].code == Delay::traits.code || master) plan.tail = u;
        plan.tail_levels = plan.tail < plan.end ? plan.unit[plan.tail].depth : 0;
        for (int u = plan.tail; u < plan.end; ++u)
            plan.tail_levels = std::max<int>(plan.tail_levels, plan.unit[u].reach);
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

// Which of a voice's four outputs are copies of another at every sample.
// A pan leaves two equal halves, so an output unit right after one writes
// the same left and right; an aux factor equal to the gain writes the main
// pair again as the aux pair. A voice running apart writes only the arrays
// of its block that hold values of their own (on two cores the master
// section reads them from the other processor: the fewer the better), and
// the master section reads the copies from them.
struct OutputShape {
    bool one_channel;  // right is left, on both buses
    bool aux_is_main;  // the aux pair is the main pair
};

constexpr OutputShape shape_of(int program) {
    const ProgramPlan& plan = PLAN[program];
    if (program == MASTER_RECORD || plan.output_units != 1) return {false, false};
    return {plan.pan_then_output, plan.aux_as_main};
}

// Writes the arrays of voice Voice's outputs at sample k that hold values
// of their own (all four with Whole).
template <int Voice, bool Whole>
[[gnu::always_inline]] inline void set_outputs(BlockOutputs& block, int k, const OutputPairs& pairs) {
    constexpr OutputShape shape = Whole ? OutputShape{} : shape_of(Voice);
    block.main_left[k] = pairs.main_left;
    if constexpr (!shape.one_channel) block.main_right[k] = pairs.main_right;
    if constexpr (!shape.aux_is_main) {
        block.aux_left[k] = pairs.aux_left;
        if constexpr (!shape.one_channel) block.aux_right[k] = pairs.aux_right;
    }
}

// Voice Voice's outputs at sample k, from the arrays that set_outputs
// writes (or all four).
template <int Voice>
[[gnu::always_inline]] inline OutputPairs outputs_at(const BlockOutputs& block, int k) {
    constexpr OutputShape shape = shape_of(Voice);
    const float main_left = block.main_left[k];
    const float main_right = shape.one_channel ? main_left : block.main_right[k];
    const float aux_left = shape.aux_is_main ? main_left : block.aux_left[k];
    const float aux_right = shape.aux_is_main ? main_right : shape.one_channel ? aux_left : block.aux_right[k];
    return {aux_left, aux_right, main_left, main_right};
}

// Voice v's outputs as a master section hears them: from a block of all
// voices (the whole render), or through a pointer each (a stem's hears one).
inline const BlockOutputs& heard_voice(const VoiceBlock& voices, int v) { return voices.voice[v]; }
inline const BlockOutputs& heard_voice(const HeardVoices& voices, int v) { return *voices.voice[v]; }

template <class Heard, int... Voices>
[[gnu::always_inline]] inline OutputPairs voice_outputs_at(const Heard& heard, int voice, int k,
                                                           std::integer_sequence<int, Voices...>) {
    OutputPairs pairs{};
    ((voice == Voices ? (void)(pairs = outputs_at<Voices>(heard_voice(heard, Voices), k)) : (void)0), ...);
    return pairs;
}

// Where each voice's tail keeps its stack over a block: its levels start at
// level TAIL_STACK_AT[v] of the voices' tail stack; level i of sample k is
// at [i * RENDER_BLOCK + k].
constexpr std::array<int, VOICE_COUNT + 1> TAIL_STACK_AT = [] {
    std::array<int, VOICE_COUNT + 1> at{};
    for (int v = 0; v < VOICE_COUNT; ++v) at[v + 1] = at[v] + PLAN[v].tail_levels;
    return at;
}();
constexpr int VOICE_TAIL_LEVELS = TAIL_STACK_AT[VOICE_COUNT];
constexpr int MASTER_TAIL_LEVELS = PLAN[MASTER_RECORD].tail_levels;
static_assert(VOICE_TAIL_LEVELS > 0 && MASTER_TAIL_LEVELS > 0);

// A unit's parameters with its selector byte made a constant, so that the
// waveform, filter outputs, operation, store destination, line count or
// accumulate source is chosen when compiled.
template <class Kind, std::uint8_t Selector>
[[gnu::always_inline]] inline typename Kind::Parameters with_selector(const DecodedUnit& unit) {
    typename Kind::Parameters parameters = parameters_of<Kind>(unit);
    parameters.*(Kind::selector) = Selector;
    return parameters;
}

// What a unit reaches in a head compiled for a level of processor: Fused
// where it has fused multiply-add (see plus_exact_product).
template <bool Fused>
struct LevelIo : SampleIo {
    static constexpr bool FUSED = Fused;
};

// What a unit reaches while a voice runs apart: as SampleIo, but the
// output unit writes the sample's outputs where the caller keeps them, not
// into the record. The record's outputs are the last thing in it, beside
// the next voice's count, note and first envelope, which that voice writes
// at every sample, perhaps on another processor: were both written at every
// sample, the cache line would go back and forth between the two.
template <bool Fused>
struct KeptOutputsIo : SampleIo {
    static constexpr bool FUSED = Fused;
    OutputPairs* kept;
    OutputPairs& outputs() const { return *kept; }
};

// Runs the unit at Position of a program on `io`, its selector a constant.
template <int Program, int Position, class Io>
[[gnu::always_inline]] inline void run_planned(Synth& synth, const DecodedUnit* units, Io& io) {
    constexpr PlannedUnit planned = PLAN[Program].unit[Position];
    using Kind = KindWithCode<planned.code>;
    UnitSlot& slot = synth.voices[Program].units[Position];
    if constexpr (HasSelector<Kind>)
        run_unit<Kind>(with_selector<Kind, planned.last>(units[Position]), io, slot);
    else
        run_unit<Kind>(parameters_of<Kind>(units[Position]), io, slot);
}

// Runs units [Position, End) of a program for one sample, the stack in
// `stack`, its noise drawn from `noise_seed`; with KeepOutputs, its outputs
// go to `kept` rather than into its record.
template <int Program, int Position, int End, bool Fused, bool KeepOutputs = false>
[[gnu::always_inline]] inline void run_head(Synth& synth, const DecodedUnit* units, double* stack,
                                            std::int32_t& noise_seed, OutputPairs* kept = nullptr) {
    if constexpr (Position < End) {
        constexpr PlannedUnit planned = PLAN[Program].unit[Position];
        LevelIo<Fused> io{{stack + planned.depth, synth, noise_seed, Program, Position, planned.first_line}};
        if constexpr (KeepOutputs && planned.code == Output::traits.code) {
            KeptOutputsIo<Fused> kept_io{io, kept};
            run_planned<Program, Position>(synth, units, kept_io);
        } else {
            run_planned<Program, Position>(synth, units, io);
        }
        run_head<Program, Position + 1, End, Fused, KeepOutputs>(synth, units, stack, noise_seed, kept);
    }
}

template <int Program>
[[gnu::always_inline]] inline const DecodedUnit* units_of(const Synth& synth) {
    return synth.song.units + synth.song.program_start[Program];
}

// Whether a silent voice's head, once it has run one sample silent, gives
// the same at every further sample and leaves its record as it was: its
// units that test the note push 0 or pass their input on and keep their
// slots, its stores write the same words again, and no unit of it keeps
// anything else (a delay unit's lines). A voice's note changes only where
// a row is read, before the head runs, so the samples after a silent one
// may take its stack and outputs as they are.
template <int Program, int Position = 0>
constexpr bool repeats_when_silent() {
    if constexpr (Position >= PLAN[Program].tail) {
        return true;
    } else {
        using Kind = KindWithCode<PLAN[Program].unit[Position].code>;
        constexpr bool keeps = Kind::traits.code == Delay::traits.code || (HasState<Kind> && !Kind::traits.tests_note);
        return !keeps && repeats_when_silent<Program, Position + 1>();
    }
}

// Where a voice's head may repeat its silence (see repeats_when_silent):
// at sample k of a block, if the voice is silent and was at sample k - 1,
// copies that sample's stack (its `depth` levels at levels[i *
// RENDER_BLOCK]) and outputs (all four where Whole, else those of its own)
// and says so; else notes whether it is silent, for the sample after.
template <int Voice, bool Whole>
[[gnu::always_inline]] inline bool repeat_silence(const Synth& synth, bool& silent_before, double* levels,
                                                  BlockOutputs& outputs, int k) {
    constexpr ProgramPlan plan = PLAN[Voice];
    if constexpr (!repeats_when_silent<Voice>()) {
        return false;
    } else {
        const bool silent = synth.voices[Voice].note == 0;
        if (!silent || !silent_before) {
            silent_before = silent;
            return false;
        }
        for (int i = 0; i < plan.unit[plan.tail].depth; ++i)
            levels[i * RENDER_BLOCK + k] = levels[i * RENDER_BLOCK + k - 1];
        if constexpr (plan.tail == plan.end)
            set_outputs<Voice, Whole>(outputs, k, Whole ? outputs.at(k - 1) : outputs_at<Voice>(outputs, k - 1));
        return true;
    }
}

// The fast path's part in the walk of the samples: each voice's head for
// one sample, the stack it leaves kept for the tail, and the outputs of a
// voice that is all head kept in the block. The tails and the master section
// run over the block after the walk.
template <bool Fused>
struct Heads {
    Synth& synth;
    double* tail_stack;  // VOICE_TAIL_LEVELS levels
    VoiceBlock& outputs;
    bool silent_before[VOICE_COUNT] = {};  // whether the voice ran silent at the sample before, in this block

    template <int Voice>
    [[gnu::always_inline]] void run_voice(int k) {
        constexpr ProgramPlan plan = PLAN[Voice];
        if (repeat_silence<Voice, true>(synth, silent_before[Voice], tail_stack + TAIL_STACK_AT[Voice] * RENDER_BLOCK,
                                        outputs.voice[Voice], k))
            return;
        double stack[STACK_CAPACITY];
        run_head<Voice, 0, plan.tail, Fused>(synth, units_of<Voice>(synth), stack, synth.noise_seed);
        for (int i = 0; i < plan.unit[plan.tail].depth; ++i)
            tail_stack[(TAIL_STACK_AT[Voice] + i) * RENDER_BLOCK + k] = stack[i];
        if constexpr (plan.tail == plan.end) outputs.voice[Voice].set(k, synth.voices[Voice].outputs);
    }
    void after_voices(int) {}
};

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

// What a tail unit of program Program reaches at sample k of the block:
// the stack, its program's outputs (only those of their own unless Whole),
// and (for the master section's accumulate units) the voices' outputs.
template <int Program, bool Whole, class Heard>
struct LaneIo {
    LaneTop top;
    BlockOutputs& own;
    const Heard* voices;
    int k;
    float copy = 0.0f;  // where the copies go: nobody reads them

    LaneOutputs outputs() {
        constexpr OutputShape shape = Whole ? OutputShape{} : shape_of(Program);
        float& main_right = shape.one_channel ? copy : own.main_right[k];
        float& aux_left = shape.aux_is_main ? copy : own.aux_left[k];
        float& aux_right = shape.aux_is_main || shape.one_channel ? copy : own.aux_right[k];
        return {aux_left, aux_right, own.main_left[k], main_right};
    }
    OutputPairs voice_outputs(int voice) const {
        return voice_outputs_at(*voices, voice, k, std::make_integer_sequence<int, VOICE_COUNT>{});
    }
};

// Where a program's tail puts its outputs, and the voices' outputs it may
// read (the master section's; a voice's tail reads none).
template <class Heard = VoiceBlock>
struct TailOutputs {
    BlockOutputs& own;
    const Heard* voices;
};

// Whether the delay unit whose first line is pool record `first_line` has
// still taken nothing but zeros, with its inputs over this block in `x`;
// notes it fed otherwise.
[[gnu::always_inline]] inline bool delay_still_unfed(Synth& synth, int first_line, const double* x, int n) {
    if (synth.delay_fed[first_line]) return false;
    for (int k = 0; k < n; ++k) note_delay_input(synth, first_line, x[k]);
    return !synth.delay_fed[first_line];
}

// A delay unit that has taken only zeros since the load over a block (see
// Synth::delay_fed): its `count` lines from pool record `first_line` on
// move on by `n` samples, and it puts out +0.0 at each sample of `x`.
inline void pass_unfed_delay(Synth& synth, int first_line, int count, double* x, int n) {
    const DelayLines lines = delay_lines_from(synth, first_line);
    for (int i = 0; i < count; ++i) lines.record[i].position = (lines.record[i].position + n) % lines.length[i];
    for (int k = 0; k < n; ++k) x[k] = 0.0;
}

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

// Runs the tail of a program from Position over `n` samples; its outputs
// all four arrays (Whole) or those of their own.
template <int Program, int Position, bool Whole, bool Fused, class Heard>
[[gnu::always_inline]] inline void run_tail(Synth& synth, const DecodedUnit* units, double* stack,
                                            const TailOutputs<Heard>& out, int n) {
    constexpr PlannedUnit planned = PLAN[Program].unit[Position];
    if constexpr (planned.code != END_OF_PROGRAM) {
        constexpr int d = planned.depth;
        if constexpr (planned.code == Delay::traits.code && pairs_with_next_delay<Program, Position>()) {
            // delay, exchange, delay, exchange: the two units work on the two
            // channels and run side by side; the exchanges cancel.
            constexpr PlannedUnit second = PLAN[Program].unit[Position + 2];
            double* const xa = stack + (d - 1) * RENDER_BLOCK;
            double* const xb = stack + (d - 2) * RENDER_BLOCK;
            const bool a_unfed = delay_still_unfed(synth, planned.first_line, xa, n);
            if (delay_still_unfed(synth, second.first_line, xb, n) && a_unfed) {
                pass_unfed_delay(synth, planned.first_line, planned.last, xa, n);
                pass_unfed_delay(synth, second.first_line, second.last, xb, n);
            } else {
                fast_path::run_delays_block<planned.last, second.last, Fused>(
                    parameters_of<Delay>(units[Position]), delay_lines_from(synth, planned.first_line),
                    &parameters_of<Delay>(units[Position + 2]), delay_lines_from(synth, second.first_line), xa,
                    xb, n);
            }
            run_tail<Program, Position + 4, Whole, Fused>(synth, units, stack, out, n);
        } else {
            if constexpr (planned.code == Delay::traits.code) {
                double* const x = stack + (d - 1) * RENDER_BLOCK;
                if (delay_still_unfed(synth, planned.first_line, x, n)) {
                    pass_unfed_delay(synth, planned.first_line, planned.last, x, n);
                } else {
                    const DelayLines lines = delay_lines_from(synth, planned.first_line);
                    fast_path::run_delays_block<planned.last, 0, Fused>(parameters_of<Delay>(units[Position]), lines,
                                                                 nullptr, lines, x, nullptr, n);
                }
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
                    LaneIo<Program, Whole, Heard> io{LaneTop{stack + d * RENDER_BLOCK + k}, out.own, out.voices, k};
                    Kind::run(io, parameters);
                }
            }
            run_tail<Program, Position + 1, Whole, Fused>(synth, units, stack, out, n);
        }
    }
}

// Runs a program's tail over `n` samples from the stack its head left
// (or, for the master section, from an empty one).
template <int Program, bool Fused, bool Whole = true, class Heard = VoiceBlock>
[[gnu::always_inline]] inline void run_program_tail(Synth& synth, double* stack, const TailOutputs<Heard>& out,
                                                    int n) {
    constexpr ProgramPlan plan = PLAN[Program];
    if constexpr (plan.tail < plan.end) {
        run_tail<Program, plan.tail, Whole, Fused>(synth, units_of<Program>(synth), stack, out, n);
        // The record keeps the outputs of the block's last sample, as if it
        // had run sample by sample.
        synth.voices[Program].outputs = outputs_at<Program>(out.own, n - 1);
    }
}

template <bool Fused, int... Voices>
[[gnu::always_inline]] inline void run_voice_tails(Synth& synth, double* tail_stack, VoiceBlock& outputs, int n,
                                                   std::integer_sequence<int, Voices...>) {
    (run_program_tail<Voices, Fused>(synth, tail_stack + TAIL_STACK_AT[Voices] * RENDER_BLOCK,
                              TailOutputs<>{outputs.voice[Voices], nullptr}, n),
     ...);
}

// `n` samples of the voices: their heads sample by sample, then their tails
// over the block. Afterwards outputs.voice[v] holds voice v's outputs at
// every sample of the block.
template <bool Fused>
[[gnu::always_inline]] inline void run_voices(Synth& synth, int n, VoiceBlock& outputs) {
    double tail_stack[VOICE_TAIL_LEVELS * RENDER_BLOCK];
    Heads<Fused> heads{synth, tail_stack, outputs};
    walk_samples(synth, n, heads);
    run_voice_tails<Fused>(synth, tail_stack, outputs, n, std::make_integer_sequence<int, VOICE_COUNT>{});
}

// The master section over the block, on the voices' outputs in `voices`
// (a VoiceBlock or HeardVoices), and the `n` clamped frames it gives.
template <bool Fused, class Heard>
[[gnu::always_inline]] inline void run_master(Synth& synth, int n, const Heard& voices, float* frames) {
    if (n < 1) return;
    synth.voices[MASTER_RECORD].note = VOICE_COUNT;
    double stack[MASTER_TAIL_LEVELS * RENDER_BLOCK];
    // Zeroed (2 KB a block) only so that the compiler, which splits this
    // function apart when built for a processor level, sees it written.
    BlockOutputs master{};
    run_program_tail<MASTER_RECORD, Fused>(synth, stack, TailOutputs<Heard>{master, &voices}, n);
    for (int k = 0; k < n; ++k) {
        frames[2 * k] = clamp_sample(master.main_left[k]);
        frames[2 * k + 1] = clamp_sample(master.main_right[k]);
    }
}

// Whether a program draws noise: planned when compiled, from its
// oscillators' flags.
constexpr bool draws_noise(int program) {
    const ProgramPlan& plan = PLAN[program];
    for (int u = 0; u < plan.end; ++u)
        if (plan.unit[u].code == Oscillator::traits.code &&
            (plan.unit[u].last & Oscillator::WAVEFORM_BITS) == Oscillator::NOISE)
            return true;
    return false;
}

// One voice alone over a block, as run_voices runs it among the others: its
// head sample by sample, each sample's noise from the seeds its plan gives,
// then its tail over the block.
template <int Voice, bool Fused>
struct ApartHead {
    Synth& synth;
    const std::int32_t* seeds;  // the plan's seeds for this voice at each sample of the block
    double* tail_stack;
    BlockOutputs& own;
    bool silent_before = false;  // whether it ran silent at the sample before, in this block

    [[gnu::always_inline]] void run(int k) {
        constexpr ProgramPlan plan = PLAN[Voice];
        if (repeat_silence<Voice, false>(synth, silent_before, tail_stack, own, k)) return;
        double stack[STACK_CAPACITY];
        std::int32_t seed = 0;
        if constexpr (draws_noise(Voice)) seed = seeds[k];
        if constexpr (plan.tail == plan.end) {
            OutputPairs outputs;
            run_head<Voice, 0, plan.tail, Fused, true>(synth, units_of<Voice>(synth), stack, seed, &outputs);
            set_outputs<Voice, false>(own, k, outputs);
        } else {
            run_head<Voice, 0, plan.tail, Fused>(synth, units_of<Voice>(synth), stack, seed);
            for (int i = 0; i < plan.unit[plan.tail].depth; ++i) tail_stack[i * RENDER_BLOCK + k] = stack[i];
        }
    }
};

// One voice apart over a block: its tail's stack and its noise seeds, the
// head that walks it, and what follows the walk.
template <int Voice, bool Fused>
struct VoiceApart {
    double tail_stack[std::max(PLAN[Voice].tail_levels, 1) * RENDER_BLOCK];
    std::int32_t seeds[draws_noise(Voice) ? RENDER_BLOCK : 1];
    ApartHead<Voice, Fused> head;

    VoiceApart(Synth& synth, const VoicePlan& plan, std::uint32_t frame, int n, BlockOutputs& own)
        : head{synth, seeds, tail_stack, own} {
        if constexpr (draws_noise(Voice)) synth_plan_seeds(plan, Voice, frame, n, seeds);
    }
    static constexpr int voice() { return Voice; }
    [[gnu::always_inline]] void run(int k) { head.run(k); }
    [[gnu::always_inline]] void finish(int n) {
        if constexpr (PLAN[Voice].tail == PLAN[Voice].end)
            head.synth.voices[Voice].outputs = outputs_at<Voice>(head.own, n - 1);  // as if it had run sample by sample
        else
            run_program_tail<Voice, Fused, false>(head.synth, tail_stack, TailOutputs<>{head.own, nullptr}, n);
    }
};

template <int Voice, bool Fused>
[[gnu::always_inline]] inline void run_voice_apart(Synth& synth, const VoicePlan& plan, std::uint32_t frame, int n,
                                                   BlockOutputs& own) {
    VoiceApart<Voice, Fused> voice{synth, plan, frame, n, own};
    walk_voices(synth, frame, n, voice);
    voice.finish(n);
}

// Two voices apart in one walk, sample by sample in turn: each does what it
// does alone, but while one waits on a result the processor works on the
// other.
template <int First, int Second, bool Fused>
[[gnu::always_inline]] inline void run_voice_pair_apart(Synth& synth, const VoicePlan& plan, std::uint32_t frame,
                                                        int n, BlockOutputs& first_own, BlockOutputs& second_own) {
    VoiceApart<First, Fused> first{synth, plan, frame, n, first_own};
    VoiceApart<Second, Fused> second{synth, plan, frame, n, second_own};
    walk_voices(synth, frame, n, first, second);
    first.finish(n);
    second.finish(n);
}

// Writes the copies that voices running apart leave out into their blocks.
template <int... Voices>
void fill_copies(int n, VoiceBlock& block, std::integer_sequence<int, Voices...>) {
    const auto fill = []<int Voice>(BlockOutputs& outputs, int count) {
        for (int k = 0; k < count; ++k) outputs.set(k, outputs_at<Voice>(outputs, k));
    };
    (fill.template operator()<Voices>(block.voice[Voices], n), ...);
}

using RunVoiceApart = void (*)(Synth&, const VoicePlan&, std::uint32_t, int, BlockOutputs&);
using RunVoicePair = void (*)(Synth&, const VoicePlan&, std::uint32_t, int, BlockOutputs&, BlockOutputs&);

// The render entries, compiled for one level of processor.
struct RenderEntries {
    const char* level;
    void (*block)(Synth& synth, int n, float* frames);
    void (*voices)(Synth& synth, int n, VoiceBlock& outputs);
    void (*master)(Synth& synth, int n, const HeardVoices& voices, float* frames);
    std::array<RunVoiceApart, VOICE_COUNT> voice;
    std::array<RunVoicePair, FAST_PATH_PAIR_COUNT> pair;
};

// Stamps out the entries for one level, TARGET its attribute, FUSED whether
// it has fused multiply-add. render_block has both halves in one function
// rather than the two in turn: the compiler lays the whole out better, with
// 2 % fewer instructions.
#define RENDER_ENTRIES(NAME, LEVEL, TARGET, FUSED)                                                                   \
    TARGET void render_block_##NAME(Synth& synth, int n, float* frames) {                                          \
        VoiceBlock outputs;                                                                                         \
        run_voices<FUSED>(synth, n, outputs);                                                                       \
        run_master<FUSED>(synth, n, outputs, frames);                                                               \
    }                                                                                                               \
    TARGET void render_voices_##NAME(Synth& synth, int n, VoiceBlock& outputs) {                                   \
        run_voices<FUSED>(synth, n, outputs);                                                                       \
    }                                                                                                               \
    TARGET void render_master_##NAME(Synth& synth, int n, const HeardVoices& voices, float* frames) {              \
        run_master<FUSED>(synth, n, voices, frames);                                                                \
    }                                                                                                               \
    template <int Voice>                                                                                            \
    TARGET void run_voice_apart_##NAME(Synth& synth, const VoicePlan& plan, std::uint32_t frame, int n,             \
                                       BlockOutputs& own) {                                                         \
        run_voice_apart<Voice, FUSED>(synth, plan, frame, n, own);                                                  \
    }                                                                                                               \
    template <int Pair>                                                                                             \
    TARGET void run_voice_pair_##NAME(Synth& synth, const VoicePlan& plan, std::uint32_t frame, int n,              \
                                      BlockOutputs& first_own, BlockOutputs& second_own) {                          \
        run_voice_pair_apart<FAST_PATH_PAIRS[Pair][0], FAST_PATH_PAIRS[Pair][1], FUSED>(synth, plan, frame, n,      \
                                                                                        first_own, second_own);     \
    }                                                                                                               \
    template <int... Voices, int... Pairs>                                                                          \
    constexpr RenderEntries entries_##NAME(std::integer_sequence<int, Voices...>,                                   \
                                           std::integer_sequence<int, Pairs...>) {                                  \
        return {LEVEL, &render_block_##NAME, &render_voices_##NAME, &render_master_##NAME,                          \
                {&run_voice_apart_##NAME<Voices>...}, {&run_voice_pair_##NAME<Pairs>...}};                          \
    }                                                                                                               \
    constexpr RenderEntries NAME = entries_##NAME(std::make_integer_sequence<int, VOICE_COUNT>{},                   \
                                                  std::make_integer_sequence<int, FAST_PATH_PAIR_COUNT>{});

// On x86 the entries are also compiled for newer processors, and the best
// one the processor has is chosen from its feature bits as the program
// starts: a table of functions, not ifuncs, which Windows lacks and whose
// resolvers run before ThreadSanitizer is up. With -ffp-contract=off every
// level computes the same bits; only the speed differs: fused multiply-adds
// are asked for only where a product is exact.
RENDER_ENTRIES(BASELINE, "baseline", , false)
#if defined(__GNUC__) && defined(__x86_64__)
RENDER_ENTRIES(X86_64_V2, "x86-64-v2", [[gnu::target("arch=x86-64-v2")]], false)
RENDER_ENTRIES(X86_64_V3, "x86-64-v3", [[gnu::target("arch=x86-64-v3")]], true)
#elif defined(__GNUC__) && defined(__i386__)
// A 32-bit build cannot take a whole architecture level as a function's
// target (its inlined helpers would not match), so it names the level's
// instruction sets instead.
#define LEVEL_V2_SETS "sse3,ssse3,sse4.1,sse4.2,popcnt"
RENDER_ENTRIES(X86_64_V2, "x86-64-v2", [[gnu::target(LEVEL_V2_SETS)]], false)
RENDER_ENTRIES(X86_64_V3, "x86-64-v3", [[gnu::target(LEVEL_V2_SETS ",avx,avx2,bmi,bmi2,f16c,fma,lzcnt,movbe")]], true)
#undef LEVEL_V2_SETS
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

const RenderEntries& choose_entries() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v3")) return X86_64_V3;
    if (__builtin_cpu_supports("x86-64-v2")) return X86_64_V2;
    return BASELINE;
}
#else
const RenderEntries& choose_entries() { return BASELINE; }
#endif

const RenderEntries& ENTRIES = choose_entries();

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

void render_fast_path_block(Synth& synth, int n, float* frames) { fast_path::ENTRIES.block(synth, n, frames); }

void render_fast_path_voices(Synth& synth, int n, VoiceBlock& outputs) { fast_path::ENTRIES.voices(synth, n, outputs); }

void render_fast_path_master(Synth& synth, int n, const HeardVoices& voices, float* frames) {
    fast_path::ENTRIES.master(synth, n, voices, frames);
}

const char* fast_path_level() { return fast_path::ENTRIES.level; }

void render_fast_path_voice(Synth& synth, const VoicePlan& plan, int voice, std::uint32_t frame, int n,
                            BlockOutputs& outputs) {
    fast_path::ENTRIES.voice[voice](synth, plan, frame, n, outputs);
}

void render_fast_path_voice_pair(Synth& synth, const VoicePlan& plan, int pair, std::uint32_t frame, int n,
                                 BlockOutputs& first_outputs, BlockOutputs& second_outputs) {
    fast_path::ENTRIES.pair[pair](synth, plan, frame, n, first_outputs, second_outputs);
}

void fill_fast_path_copies(int n, VoiceBlock& voices) {
    fast_path::fill_copies(n, voices, std::make_integer_sequence<int, VOICE_COUNT>{});
}

}  // namespace synth
