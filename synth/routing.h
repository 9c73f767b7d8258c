// The routing units, which make no sound of their own:
//   stack_op (6)   operation 1..8 on the top of the signal stack
//   store (7)      amount (byte 0 = -1, 64 = 0, 128 = +1), destination: word
//                  d % 8 of the slot at position d / 8 of the same record
//   pan (8)        a -> a/2, a/2; no parameters
//   output (9)     gain, aux: writes the record's main and auxiliary pairs
//   accumulate (10) source 0 (main pair) or 8 (auxiliary pair), summed over
//                  the seven voices; pushes the right sum, then the left
#pragma once

#include "synth/signal_stack.h"
#include "synth/synth.h"

namespace synth {

inline void run_stack_op(const DecodedUnit& unit, SignalStack& stack) {
    switch (unit.raw_last) {
        case OP_DROP:
            stack.pop();
            break;
        case OP_ADD: {
            const double a = stack.pop();
            stack.top() = stack.top() + a;
            break;
        }
        case OP_MULTIPLY: {
            const double a = stack.pop();
            stack.top() = stack.top() * a;
            break;
        }
        case OP_DUPLICATE:
            stack.push(stack.top());
            break;
        case OP_EXCHANGE: {
            const double a = stack.top();
            stack.top() = stack.below(1);
            stack.below(1) = a;
            break;
        }
        case OP_ADD_KEEP:
            stack.top() = stack.top() + stack.below(1);
            break;
        case OP_MULTIPLY_KEEP:
            stack.top() = stack.top() * stack.below(1);
            break;
        default: {  // OP_ADD_PAIRS: (a, b) onto (c, d) leaves (c + a, d + b)
            const double a = stack.pop();
            const double b = stack.pop();
            stack.top() = stack.top() + a;
            stack.below(1) = stack.below(1) + b;
            break;
        }
    }
}

// derived[0]: the store factor 2 × (amount - 0.5).
inline void decode_store(DecodedUnit& unit) { unit.derived[0] = 2.0 * (static_cast<double>(unit.value[0]) - 0.5); }

inline void run_store(const DecodedUnit& unit, Voice& record, SignalStack& stack) {
    const int destination = unit.raw_last;
    record.units[destination / 8].word[destination % 8] = static_cast<float>(unit.derived[0] * stack.top());
}

inline void run_pan(SignalStack& stack) {
    const double half = stack.top() * 0.5;
    stack.top() = half;
    stack.push(half);
}

inline void run_output(const DecodedUnit& unit, Voice& record, SignalStack& stack) {
    const double gain = unit.value[0];
    const double aux = unit.value[1];
    const double left = stack.pop();
    const double right = stack.pop();
    record.aux_left = static_cast<float>(left * aux);
    record.aux_right = static_cast<float>(right * aux);
    record.main_left = static_cast<float>(left * gain);
    record.main_right = static_cast<float>(right * gain);
}

inline void run_accumulate(const DecodedUnit& unit, const Voice* voices, SignalStack& stack) {
    const bool aux = unit.raw_last == SOURCE_AUX;
    double left = 0.0;
    double right = 0.0;
    for (int v = 0; v < VOICE_COUNT; ++v) {
        left = left + (aux ? voices[v].aux_left : voices[v].main_left);
        right = right + (aux ? voices[v].aux_right : voices[v].main_right);
    }
    stack.push(right);
    stack.push(left);
}

}  // namespace synth
