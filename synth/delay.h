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

// A delay unit's parameters and DC-blocker state, held in registers while it
// runs over a block.
struct DelayUnitBlock {
    double pregain, dry, feedback, damp, undamped;
    DelayLine* blocker;  // the record after the unit's last line
    float dc_input, dc_output;
};

inline DelayUnitBlock delay_unit_block(const DecodedUnit& unit, Synth& synth, int count) {
    DelayLine* blocker = &synth.delay_pool[unit.first_line + count];
    return {unit.value[0], unit.value[1], unit.value[2], unit.value[3], unit.derived[0],
            blocker,       blocker->dc_input, blocker->dc_output};
}

// One sample of one unit over its lines' current cells (cell[i][j]).
template <int First, int Count>
[[gnu::always_inline]] inline double delay_unit_sample(DelayUnitBlock& u, float* const* cell, float* damp_state,
                                                       int j, double x) {
    const double input = (x * u.pregain) * u.pregain;
    double acc = x * u.dry;
#pragma GCC unroll 16
    for (int i = First; i < First + Count; ++i) {
        const double out = cell[i][j];
        acc = acc + out;
        const double damped = out * u.undamped + u.damp * static_cast<double>(damp_state[i]);
        damp_state[i] = static_cast<float>(damped);
        cell[i][j] = static_cast<float>(damped * u.feedback + input);
    }
    const double y = (DC_BLOCK_COEFFICIENT * static_cast<double>(u.dc_output) - static_cast<double>(u.dc_input)) + acc;
    u.dc_input = static_cast<float>(acc);
    u.dc_output = static_cast<float>(y);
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
    int record[lines];
    float* ring[lines];
    std::int32_t length[lines];
    std::int32_t position[lines];
    float damp_state[lines];
    for (int i = 0; i < lines; ++i) {
        record[i] = i < CountA ? unit_a.first_line + i : unit_b->first_line + (i - CountA);
        ring[i] = synth.delay_ring_storage + synth.song.delay_ring_offset[record[i]];
        length[i] = synth.song.delay_lengths[record[i]];
        position[i] = synth.delay_pool[record[i]].position;
        damp_state[i] = synth.delay_pool[record[i]].damp_state;
    }
    DelayUnitBlock a = delay_unit_block(unit_a, synth, CountA);
    DelayUnitBlock b = CountB ? delay_unit_block(*unit_b, synth, CountB) : a;

    for (int k = 0; k < n;) {
        // Run up to the first wrap of any line, so the loop needs no test.
        int run = n - k;
        for (int i = 0; i < lines; ++i) run = std::min(run, length[i] - position[i]);
        float* cell[lines];
        for (int i = 0; i < lines; ++i) cell[i] = ring[i] + position[i];
        for (int j = 0; j < run; ++j, ++k) {
            xa[k] = delay_unit_sample<0, CountA>(a, cell, damp_state, j, xa[k]);
            if constexpr (CountB > 0) xb[k] = delay_unit_sample<CountA, CountB>(b, cell, damp_state, j, xb[k]);
        }
        for (int i = 0; i < lines; ++i) {
            position[i] += run;
            if (position[i] == length[i]) position[i] = 0;
        }
    }

    for (int i = 0; i < lines; ++i) {
        synth.delay_pool[record[i]].position = position[i];
        synth.delay_pool[record[i]].damp_state = damp_state[i];
    }
    a.blocker->dc_input = a.dc_input;
    a.blocker->dc_output = a.dc_output;
    if constexpr (CountB > 0) {
        b.blocker->dc_input = b.dc_input;
        b.blocker->dc_output = b.dc_output;
    }
}

}  // namespace synth
