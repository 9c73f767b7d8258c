// Delay unit (code 5): one or more feedback delay lines side by side, a dry
// path and a DC blocker.
//
// Parameters: pregain (the lines receive x × pregain²), dry, feedback, damp
// (one-pole low-pass in the feedback path; 0 passes the line unfiltered),
// time_index (raw: delay_times entry of the first line), count (raw, >= 1).
// The lines are pool records handed out in the order the delay units run;
// the DC blocker keeps its state in the record after the unit's last line.
#pragma once

#include <cstdint>

#include "synth/signal_math.h"
#include "synth/synth.h"

namespace synth {

// derived[0]: 1 - damp.
inline void decode_delay(DecodedUnit& unit) { unit.derived[0] = 1.0 - static_cast<double>(unit.value[3]); }

// Returns the value that replaces the input x; `count` is the raw last byte.
inline double run_delay(const DecodedUnit& unit, int count, Synth& synth, double x) {
    const double pregain = unit.value[0];
    const double feedback = unit.value[2];
    const double damp = unit.value[3];
    const double input = (x * pregain) * pregain;
    double acc = x * static_cast<double>(unit.value[1]);
    const int first = unit.first_line;
    for (int i = 0; i < count; ++i) {
        DelayLine& line = synth.delay_pool[first + i];
        float* ring = synth.delay_ring_storage + synth.song.delay_ring_offset[first + i];
        const std::int32_t length = synth.song.delay_lengths[first + i];
        const double out = ring[line.position];
        acc = acc + out;
        const double damped = out * unit.derived[0] + damp * static_cast<double>(line.damp_state);
        line.damp_state = static_cast<float>(damped);
        ring[line.position] = static_cast<float>(damped * feedback + input);
        line.position = line.position + 1 < length ? line.position + 1 : 0;
    }
    DelayLine& blocker = synth.delay_pool[first + count];
    const double y =
        (DC_BLOCK_COEFFICIENT * static_cast<double>(blocker.dc_output) - static_cast<double>(blocker.dc_input)) + acc;
    blocker.dc_input = static_cast<float>(acc);
    blocker.dc_output = static_cast<float>(y);
    return y;
}

}  // namespace synth
