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

// The same unit over `n` consecutive samples: x[k] is the input of sample k
// and is replaced by its output. Each line and the DC blocker see exactly the
// operations of `n` single runs; lines are independent of one another, so
// running them one after the other over the block changes no value.
inline void run_delay_block(const DecodedUnit& unit, int count, Synth& synth, double* x, int n) {
    const double pregain = unit.value[0];
    const double dry = unit.value[1];
    const double feedback = unit.value[2];
    const double damp = unit.value[3];
    const double undamped = unit.derived[0];
    double input[RENDER_BLOCK];
    double acc[RENDER_BLOCK];
    for (int k = 0; k < n; ++k) {
        input[k] = (x[k] * pregain) * pregain;
        acc[k] = x[k] * dry;
    }
    const int first = unit.first_line;
    for (int i = 0; i < count; ++i) {
        DelayLine& line = synth.delay_pool[first + i];
        const std::int32_t length = synth.song.delay_lengths[first + i];
        float* ring = synth.delay_ring_storage + synth.song.delay_ring_offset[first + i];
        std::int32_t position = line.position;
        float damp_state = line.damp_state;
        // In runs that end where the ring wraps, so the loop needs no test.
        for (int k = 0; k < n;) {
            const int run = std::min(n - k, length - position);
            float* cell = ring + position;
            for (int j = 0; j < run; ++j) {
                const double out = cell[j];
                acc[k + j] = acc[k + j] + out;
                const double damped = out * undamped + damp * static_cast<double>(damp_state);
                damp_state = static_cast<float>(damped);
                cell[j] = static_cast<float>(damped * feedback + input[k + j]);
            }
            k += run;
            position += run;
            if (position == length) position = 0;
        }
        line.position = position;
        line.damp_state = damp_state;
    }
    DelayLine& blocker = synth.delay_pool[first + count];
    float dc_input = blocker.dc_input;
    float dc_output = blocker.dc_output;
    for (int k = 0; k < n; ++k) {
        const double y =
            (DC_BLOCK_COEFFICIENT * static_cast<double>(dc_output) - static_cast<double>(dc_input)) + acc[k];
        dc_input = static_cast<float>(acc[k]);
        dc_output = static_cast<float>(y);
        x[k] = y;
    }
    blocker.dc_input = dc_input;
    blocker.dc_output = dc_output;
}

}  // namespace synth
