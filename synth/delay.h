// Delay unit (code 5): one or more feedback delay lines side by side, a dry
// path and a DC blocker.
//
// Parameters: pregain (the lines receive x × pregain²), dry, feedback, damp
// (one-pole low-pass in the feedback path; 0 passes the line unfiltered),
// time_index (raw: delay_times entry of the first line), count (raw, >= 1).
// The lines are pool records handed out in the order the delay units run;
// the DC blocker keeps its state in the record after the unit's last line.
#pragma once

#include <algorithm>
#include <cstdint>

#include "synth/signal_math.h"
#include "synth/synth.h"

namespace synth {

// derived[0]: 1 - damp.
inline void decode_delay(DecodedUnit& unit) { unit.derived[0] = 1.0 - unit.value[3]; }

// Returns the value that replaces the input x; `count` is the raw last byte.
// Each line's state is read into locals and written back once: ring stores
// are floats and could otherwise alias the record's float fields.
[[gnu::always_inline]] inline double run_delay(const DecodedUnit& unit, int count, Synth& synth, double x) {
    const double pregain = unit.value[0];
    const double feedback = unit.value[2];
    const double damp = unit.value[3];
    const double undamped = unit.derived[0];
    const double input = (x * pregain) * pregain;
    double acc = x * unit.value[1];
    const int first = unit.first_line;
    DelayLine* lines = synth.delay_pool + first;
    const std::int32_t* lengths = synth.song.delay_lengths + first;
    const std::uint32_t* offsets = synth.song.delay_ring_offset + first;
#pragma GCC unroll 8
    for (int i = 0; i < count; ++i) {
        const std::int32_t position = lines[i].position;
        const double damp_state = lines[i].damp_state;
        float* ring = synth.delay_ring_storage + offsets[i];
        const double out = ring[position];
        acc = acc + out;
        const double damped = out * undamped + damp * damp_state;
        ring[position] = static_cast<float>(damped * feedback + input);
        lines[i].damp_state = static_cast<float>(damped);
        lines[i].position = position + 1 < lengths[i] ? position + 1 : 0;
    }
    DelayLine& blocker = lines[count];
    const double y =
        (DC_BLOCK_COEFFICIENT * static_cast<double>(blocker.dc_output) - static_cast<double>(blocker.dc_input)) + acc;
    blocker.dc_input = static_cast<float>(acc);
    blocker.dc_output = static_cast<float>(y);
    return y;
}

// One or two delay units over `n` consecutive samples: xa[k] (and xb[k]) is
// the input of sample k and is replaced by its output. Every line and DC
// blocker sees exactly the operations of `n` single runs. The units and
// their lines share no state (a DC record's fields are apart from the line
// that lives in the same record), so they may run side by side: at each
// sample all their lines and both DC blockers advance together, which keeps
// many independent recurrences in flight instead of one long chain.
template <int CountA, int CountB>
[[gnu::always_inline]] inline void run_delays_block(const DecodedUnit& unit_a, const DecodedUnit* unit_b,
                                                    Synth& synth, double* xa, double* xb, int n) {
    constexpr int lines = CountA + CountB;
    float* ring[lines];
    std::int32_t length[lines];
    std::int32_t position[lines];
    float damp_state[lines];
    for (int i = 0; i < lines; ++i) {
        const int record = i < CountA ? unit_a.first_line + i : unit_b->first_line + (i - CountA);
        ring[i] = synth.delay_ring_storage + synth.song.delay_ring_offset[record];
        length[i] = synth.song.delay_lengths[record];
        position[i] = synth.delay_pool[record].position;
        damp_state[i] = synth.delay_pool[record].damp_state;
    }
    DelayLine& blocker_a = synth.delay_pool[unit_a.first_line + CountA];
    float dc_input_a = blocker_a.dc_input;
    float dc_output_a = blocker_a.dc_output;
    DelayLine* blocker_b = CountB ? &synth.delay_pool[unit_b->first_line + CountB] : nullptr;
    float dc_input_b = CountB ? blocker_b->dc_input : 0.0f;
    float dc_output_b = CountB ? blocker_b->dc_output : 0.0f;

    const DecodedUnit& ub = CountB ? *unit_b : unit_a;
    const double pregain_a = unit_a.value[0], dry_a = unit_a.value[1], feedback_a = unit_a.value[2];
    const double damp_a = unit_a.value[3], undamped_a = unit_a.derived[0];
    const double pregain_b = ub.value[0], dry_b = ub.value[1], feedback_b = ub.value[2];
    const double damp_b = ub.value[3], undamped_b = ub.derived[0];

    for (int k = 0; k < n;) {
        // Run up to the first wrap of any line, so the loop needs no test.
        int run = n - k;
        for (int i = 0; i < lines; ++i) run = std::min(run, length[i] - position[i]);
        float* cell[lines];
        for (int i = 0; i < lines; ++i) cell[i] = ring[i] + position[i];
        for (int j = 0; j < run; ++j, ++k) {
            {
                const double x = xa[k];
                const double input = (x * pregain_a) * pregain_a;
                double acc = x * dry_a;
#pragma GCC unroll 16
                for (int i = 0; i < CountA; ++i) {
                    const double out = cell[i][j];
                    acc = acc + out;
                    const double damped = out * undamped_a + damp_a * static_cast<double>(damp_state[i]);
                    damp_state[i] = static_cast<float>(damped);
                    cell[i][j] = static_cast<float>(damped * feedback_a + input);
                }
                const double y =
                    (DC_BLOCK_COEFFICIENT * static_cast<double>(dc_output_a) - static_cast<double>(dc_input_a)) + acc;
                dc_input_a = static_cast<float>(acc);
                dc_output_a = static_cast<float>(y);
                xa[k] = y;
            }
            if constexpr (CountB > 0) {
                const double x = xb[k];
                const double input = (x * pregain_b) * pregain_b;
                double acc = x * dry_b;
#pragma GCC unroll 16
                for (int i = CountA; i < lines; ++i) {
                    const double out = cell[i][j];
                    acc = acc + out;
                    const double damped = out * undamped_b + damp_b * static_cast<double>(damp_state[i]);
                    damp_state[i] = static_cast<float>(damped);
                    cell[i][j] = static_cast<float>(damped * feedback_b + input);
                }
                const double y =
                    (DC_BLOCK_COEFFICIENT * static_cast<double>(dc_output_b) - static_cast<double>(dc_input_b)) + acc;
                dc_input_b = static_cast<float>(acc);
                dc_output_b = static_cast<float>(y);
                xb[k] = y;
            }
        }
        for (int i = 0; i < lines; ++i) {
            position[i] += run;
            if (position[i] == length[i]) position[i] = 0;
        }
    }

    for (int i = 0; i < lines; ++i) {
        const int record = i < CountA ? unit_a.first_line + i : unit_b->first_line + (i - CountA);
        synth.delay_pool[record].position = position[i];
        synth.delay_pool[record].damp_state = damp_state[i];
    }
    blocker_a.dc_input = dc_input_a;
    blocker_a.dc_output = dc_output_a;
    if constexpr (CountB > 0) {
        blocker_b->dc_input = dc_input_b;
        blocker_b->dc_output = dc_output_b;
    }
}

}  // namespace synth
