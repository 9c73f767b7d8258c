// The routing units, which make no sound of their own:
//   stack_op (6)   operation 1..8 on the top of the signal stack
//   store (7)      amount (byte 0 = -1, 64 = 0, 128 = +1), destination: word
//                  d % 8 of the slot at position d / 8 of the same record
//   pan (8)        a -> a/2, a/2; no parameters
//   output (9)     gain, aux: writes the record's main and auxiliary pairs
//   accumulate (10) source 0 (main pair) or 8 (auxiliary pair), summed over
//                  the seven voices; pushes the right sum, then the left
#pragma once

#include "synth/synth.h"

namespace synth {

// Applies `operation` to the values s[0 .. depth - 1], the top being
// s[depth - 1]; returns the new depth.
inline int run_stack_op(int operation, double* s, int depth) {
    double& a = s[depth - 1];
    switch (operation) {
        case OP_DROP:
            return depth - 1;
        case OP_ADD:
            s[depth - 2] = s[depth - 2] + a;
            return depth - 1;
        case OP_MULTIPLY:
            s[depth - 2] = s[depth - 2] * a;
            return depth - 1;
        case OP_DUPLICATE:
            s[depth] = a;
            return depth + 1;
        case OP_EXCHANGE: {
            const double top = a;
            a = s[depth - 2];
            s[depth - 2] = top;
            return depth;
        }
        case OP_ADD_KEEP:
            a = a + s[depth - 2];
            return depth;
        case OP_MULTIPLY_KEEP:
            a = a * s[depth - 2];
            return depth;
        default:  // OP_ADD_PAIRS: (a, b) onto (c, d) leaves (c + a, d + b)
            s[depth - 3] = s[depth - 3] + a;
            s[depth - 4] = s[depth - 4] + s[depth - 2];
            return depth - 2;
    }
}

// derived[0]: the store factor 2 × (amount - 0.5).
inline void decode_store(DecodedUnit& unit) { unit.derived[0] = 2.0 * (unit.value[0] - 0.5); }

// Writes f × a into word (destination % 8) of slot (destination / 8).
inline void run_store(const DecodedUnit& unit, int destination, Voice& record, double a) {
    record.units[destination / 8].word[destination % 8] = static_cast<float>(unit.derived[0] * a);
}

// pan: a becomes the pair (a/2, a/2).
inline double pan_half(double a) { return a * 0.5; }

inline void run_output(const DecodedUnit& unit, Voice& record, double left, double right) {
    const double gain = unit.value[0];
    const double aux = unit.value[1];
    record.aux_left = static_cast<float>(left * aux);
    record.aux_right = static_cast<float>(right * aux);
    record.main_left = static_cast<float>(left * gain);
    record.main_right = static_cast<float>(right * gain);
}

// Sums one output pair over the seven voices, record 0 first.
[[gnu::always_inline]] inline void run_accumulate(int source, const Voice* voices, double& left, double& right) {
    const bool aux = source == SOURCE_AUX;
    double sum_left = 0.0;
    double sum_right = 0.0;
#pragma GCC unroll 8
    for (int v = 0; v < VOICE_COUNT; ++v) {
        sum_left = sum_left + (aux ? voices[v].aux_left : voices[v].main_left);
        sum_right = sum_right + (aux ? voices[v].aux_right : voices[v].main_right);
    }
    left = sum_left;
    right = sum_right;
}

}  // namespace synth
