// The built-in song's programs, laid out when compiled. The general
// interpreter reads each unit's kind, stack depth and raw selector bytes at
// every sample; for the built-in song these are known in advance, so each
// program becomes straight-line code with the signal stack in registers. The
// units and their parameters are the same as the interpreter's, so every
// output bit is the same.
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
};

// Walks a valid song's streams as the cursors do at every sample.
constexpr std::array<ProgramPlan, PROGRAM_COUNT> plan_song(const Song& song) {
    std::array<ProgramPlan, PROGRAM_COUNT> plans{};
    std::size_t pc = 0;
    std::size_t vc = 0;
    for (auto& plan : plans) {
        int depth = 0;
        for (int u = 0;; ++u) {
            const std::uint8_t code = song.programs[pc++];
            plan.unit[u].kind = code;
            plan.unit[u].depth = static_cast<std::uint8_t>(depth);
            if (code == END_OF_PROGRAM) break;
            const UnitKindInfo& info = UNIT_KINDS[code];
            vc += info.parameter_bytes;
            const std::uint8_t last = info.parameter_bytes ? song.values[vc - 1] : 0;
            plan.unit[u].last = last;
            if (code == STACK_OP)
                depth += STACK_OP_LEAVES[last] - STACK_OP_TAKES[last];
            else
                depth += info.leaves - info.takes;
        }
    }
    return plans;
}

inline constexpr std::array<ProgramPlan, PROGRAM_COUNT> BUILTIN_PLAN = plan_song(builtin_song);

template <int Program, int Position>
[[gnu::always_inline]] inline void run_from(Synth& synth, Voice& record, const DecodedUnit* units, double* s) {
    constexpr UnitPlan plan = BUILTIN_PLAN[Program].unit[Position];
    if constexpr (plan.kind != END_OF_PROGRAM) {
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
        run_from<Program, Position + 1>(synth, record, units, s);
    }
}

template <int Program>
void run_program(Synth& synth) {
    double stack[STACK_CAPACITY];
    run_from<Program, 0>(synth, synth.voices[Program], synth.song.units + synth.song.program_start[Program], stack);
}

}  // namespace synth::planned
