// The built-in song's programs, laid out when compiled. The general
// interpreter reads each unit's kind, stack depth and selector bytes at every
// sample; for the built-in song these are known in advance, so each program
// becomes straight-line code with the signal stack in registers.
//
// Each program is split in two. Its head runs sample by sample, all voices in
// order, exactly as the interpreter runs them. Its tail, the units at the end
// that only delay and route (delay, stack_op, pan, output; for the master
// section also accumulate), then runs over a block of samples, unit after
// unit. Nothing in a tail reads what a later sample's head writes, and delay
// lines share no state but the DC records' separate fields, so every unit sees
// the same values in the same order and every output bit is the same.
#pragma once

#include <array>
#include <cstdint>

#include "synth/delay.h"
#include "synth/distortion.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/routing.h"
#include "synth/song.h"
#include "synth/synth.h"

namespace synth::planned {

struct UnitPlan {
    std::uint8_t kind;
    std::uint8_t last;   // the raw last parameter byte: flags, type, operation, destination, count or source
    std::uint8_t depth;  // stack depth before the unit runs
};

struct ProgramPlan {
    UnitPlan unit[UNITS_PER_VOICE + 1];  // ends with END_OF_PROGRAM
    int tail;                            // position of the first unit of the tail
    int end;                             // position of END_OF_PROGRAM
};

constexpr bool tail_kind(std::uint8_t kind, bool master) {
    return kind == DELAY || kind == STACK_OP || kind == PAN || kind == OUTPUT || (master && kind == ACCUMULATE);
}

// Walks a valid song's streams as the cursors do at every sample.
constexpr std::array<ProgramPlan, PROGRAM_COUNT> plan_song(const Song& song) {
    std::array<ProgramPlan, PROGRAM_COUNT> plans{};
    std::size_t pc = 0;
    std::size_t vc = 0;
    for (int p = 0; p < PROGRAM_COUNT; ++p) {
        ProgramPlan& plan = plans[p];
        int depth = 0;
        for (int u = 0;; ++u) {
            const std::uint8_t code = song.programs[pc++];
            plan.unit[u].kind = code;
            plan.unit[u].depth = static_cast<std::uint8_t>(depth);
            if (code == END_OF_PROGRAM) {
                plan.end = u;
                break;
            }
            const UnitKindInfo& info = UNIT_KINDS[code];
            vc += info.parameter_bytes;
            const std::uint8_t last = info.parameter_bytes ? song.values[vc - 1] : 0;
            plan.unit[u].last = last;
            if (code == STACK_OP)
                depth += STACK_OP_LEAVES[last] - STACK_OP_TAKES[last];
            else
                depth += info.leaves - info.takes;
        }
        // A voice's tail starts at its first delay; one with no delay is all head.
        plan.tail = plan.end;
        for (int u = plan.end - 1; u >= 0 && tail_kind(plan.unit[u].kind, p == PROGRAM_COUNT - 1); --u)
            if (plan.unit[u].kind == DELAY || p == PROGRAM_COUNT - 1) plan.tail = u;
    }
    return plans;
}

inline constexpr std::array<ProgramPlan, PROGRAM_COUNT> BUILTIN_PLAN = plan_song(builtin_song);
static_assert(BUILTIN_PLAN[PROGRAM_COUNT - 1].tail == 0, "the master section runs as one block");

// Runs units [Position, End) of a program for one sample, stack in `s`.
template <int Program, int Position, int End>
[[gnu::always_inline]] inline void run_head(Synth& synth, Voice& record, const DecodedUnit* units, double* s) {
    if constexpr (Position < End) {
        constexpr UnitPlan plan = BUILTIN_PLAN[Program].unit[Position];
        constexpr int d = plan.depth;
        const DecodedUnit& unit = units[Position];
        UnitSlot& slot = record.units[Position];
        if constexpr (plan.kind == ENVELOPE) {
            s[d] = run_envelope(unit, record, slot);
        } else if constexpr (plan.kind == OSCILLATOR) {
            s[d] = run_oscillator(unit, plan.last, record, slot, synth.pitch_memo[Program][Position],
                                  synth.noise_seed);
        } else if constexpr (plan.kind == FILTER) {
            s[d - 1] = run_filter(unit, plan.last, record, slot, s[d - 1]);
        } else if constexpr (plan.kind == DISTORTION) {
            s[d - 1] = run_distortion(unit, record, slot, s[d - 1]);
        } else if constexpr (plan.kind == DELAY) {
            s[d - 1] = run_delay(unit, plan.last, synth, s[d - 1]);
        } else if constexpr (plan.kind == STACK_OP) {
            run_stack_op(plan.last, s, d);
        } else if constexpr (plan.kind == STORE) {
            run_store(unit, plan.last, record, s[d - 1]);
        } else if constexpr (plan.kind == PAN) {
            const double half = pan_half(s[d - 1]);
            s[d - 1] = half;
            s[d] = half;
        } else if constexpr (plan.kind == OUTPUT) {
            run_output(unit, record, s[d - 1], s[d - 2]);
        } else {
            run_accumulate(plan.last, synth.voices, s[d + 1], s[d]);
        }
        run_head<Program, Position + 1, End>(synth, record, units, s);
    }
}

// One sample of a voice's head; keeps the stack it leaves for the tail, and
// the record's outputs where the head wrote them.
template <int Program>
[[gnu::always_inline]] inline void run_voice_head(Synth& synth, int k) {
    constexpr ProgramPlan plan = BUILTIN_PLAN[Program];
    Voice& record = synth.voices[Program];
    double s[STACK_CAPACITY];
    run_head<Program, 0, plan.tail>(synth, record, synth.song.units + synth.song.program_start[Program], s);
    for (int i = 0; i < plan.unit[plan.tail].depth; ++i) synth.block.stack[Program][i][k] = s[i];
    if constexpr (plan.tail == plan.end) {
        float(&out)[4][RENDER_BLOCK] = synth.block.outputs[Program];
        out[0][k] = record.aux_left;
        out[1][k] = record.aux_right;
        out[2][k] = record.main_left;
        out[3][k] = record.main_right;
    }
}

inline void stack_op_block(int operation, double** s, int d, int n) {
    double* a = s[d - 1];
    double* b = d >= 2 ? s[d - 2] : nullptr;
    switch (operation) {
        case OP_DROP: break;
        case OP_ADD: for (int k = 0; k < n; ++k) b[k] = b[k] + a[k]; break;
        case OP_MULTIPLY: for (int k = 0; k < n; ++k) b[k] = b[k] * a[k]; break;
        case OP_DUPLICATE: for (int k = 0; k < n; ++k) s[d][k] = a[k]; break;
        case OP_EXCHANGE:
            s[d - 1] = b;
            s[d - 2] = a;
            break;
        case OP_ADD_KEEP: for (int k = 0; k < n; ++k) a[k] = a[k] + b[k]; break;
        case OP_MULTIPLY_KEEP: for (int k = 0; k < n; ++k) a[k] = a[k] * b[k]; break;
        default:
            for (int k = 0; k < n; ++k) {
                s[d - 3][k] = s[d - 3][k] + a[k];
                s[d - 4][k] = s[d - 4][k] + b[k];
            }
            break;
    }
}

// Whether the units at Position are delay, exchange, delay, exchange, with
// few enough lines between them to run side by side.
template <int Program, int Position>
constexpr bool pairs_with_next_delay() {
    if constexpr (Position + 3 >= UNITS_PER_VOICE) {
        return false;
    } else {
        constexpr const UnitPlan* u = BUILTIN_PLAN[Program].unit;
        return u[Position].kind == DELAY && u[Position + 1].kind == STACK_OP && u[Position + 1].last == OP_EXCHANGE &&
               u[Position + 2].kind == DELAY && u[Position + 3].kind == STACK_OP &&
               u[Position + 3].last == OP_EXCHANGE && u[Position].last + u[Position + 2].last <= 4;
    }
}

// Runs the tail of a program over `n` samples; s[i] holds stack level i.
template <int Program, int Position>
[[gnu::always_inline]] inline void run_tail(Synth& synth, const DecodedUnit* units, double** s, int n) {
    constexpr UnitPlan plan = BUILTIN_PLAN[Program].unit[Position];
    if constexpr (plan.kind != END_OF_PROGRAM) {
        constexpr int d = plan.depth;
        const DecodedUnit& unit = units[Position];
        if constexpr (plan.kind == DELAY && pairs_with_next_delay<Program, Position>()) {
            // delay, exchange, delay, exchange: the two units work on the two
            // channels and run side by side; the exchanges cancel.
            constexpr UnitPlan second = BUILTIN_PLAN[Program].unit[Position + 2];
            run_delays_block<plan.last, second.last>(unit, &units[Position + 2], synth, s[d - 1], s[d - 2], n);
            run_tail<Program, Position + 4>(synth, units, s, n);
            return;
        } else if constexpr (plan.kind == DELAY) {
            run_delays_block<plan.last, 0>(unit, nullptr, synth, s[d - 1], nullptr, n);
        } else if constexpr (plan.kind == STACK_OP) {
            stack_op_block(plan.last, s, d, n);
        } else if constexpr (plan.kind == PAN) {
            for (int k = 0; k < n; ++k) {
                const double half = pan_half(s[d - 1][k]);
                s[d - 1][k] = half;
                s[d][k] = half;
            }
        } else if constexpr (plan.kind == OUTPUT) {
            const double gain = unit.value[0];
            const double aux = unit.value[1];
            float(&out)[4][RENDER_BLOCK] = synth.block.outputs[Program];
            for (int k = 0; k < n; ++k) {
                const double left = s[d - 1][k];
                const double right = s[d - 2][k];
                out[0][k] = static_cast<float>(left * aux);
                out[1][k] = static_cast<float>(right * aux);
                out[2][k] = static_cast<float>(left * gain);
                out[3][k] = static_cast<float>(right * gain);
            }
        } else if constexpr (plan.kind == ACCUMULATE) {
            // The voices' outputs of the same sample, record 0 first.
            const int first = plan.last == SOURCE_AUX ? 0 : 2;
            for (int k = 0; k < n; ++k) {
                double left = 0.0;
                double right = 0.0;
                for (int v = 0; v < VOICE_COUNT; ++v) {
                    left = left + synth.block.outputs[v][first][k];
                    right = right + synth.block.outputs[v][first + 1][k];
                }
                s[d][k] = right;
                s[d + 1][k] = left;
            }
        } else {
            static_assert(plan.kind == DELAY, "only delay and routing units run in a tail");
        }
        run_tail<Program, Position + 1>(synth, units, s, n);
    }
}

template <int Program>
[[gnu::always_inline]] inline void run_program_tail(Synth& synth, int n) {
    constexpr ProgramPlan plan = BUILTIN_PLAN[Program];
    if constexpr (plan.tail < plan.end) {
        double* s[STACK_CAPACITY];
        for (int i = 0; i < STACK_CAPACITY; ++i) s[i] = synth.block.stack[Program][i];
        run_tail<Program, plan.tail>(synth, synth.song.units + synth.song.program_start[Program], s, n);
    }
    // The record keeps the outputs of the block's last sample, as if it had
    // run sample by sample.
    Voice& record = synth.voices[Program];
    const float(&out)[4][RENDER_BLOCK] = synth.block.outputs[Program];
    record.aux_left = out[0][n - 1];
    record.aux_right = out[1][n - 1];
    record.main_left = out[2][n - 1];
    record.main_right = out[3][n - 1];
}

}  // namespace synth::planned
