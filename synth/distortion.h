// Distortion unit (code 4): the waveshaper behind a sample-and-hold.
//
// Parameters: drive (waveshaper setting, bytes 1..127; 64 only clamps to
// ±1), hold_rate (r: a new input about every 1/r² samples; 128 takes every
// sample, 0 keeps the first sample of the note).
// Slot words: 0 held (the output last computed), 1 hold_counter.
#pragma once

#include "synth/signal_math.h"
#include "synth/synth.h"

namespace synth {

// derived[0]: the waveshaper factor of `drive`; derived[1]: hold_rate².
inline void decode_distortion(DecodedUnit& unit) {
    unit.derived[0] = waveshape_factor(unit.value[0]);
    unit.derived[1] = unit.value[1] * unit.value[1];
}

// Returns the value that replaces the input x.
[[gnu::always_inline]] inline double run_distortion(const DecodedUnit& unit, const Voice& record, UnitSlot& slot, double x) {
    if (record.note == 0) return x;  // the input passes unchanged
    float* w = slot.word;
    w[1] = static_cast<float>(static_cast<double>(w[1]) - unit.derived[1]);
    if (w[1] > 0.0f) return w[0];
    w[1] = static_cast<float>(static_cast<double>(w[1]) + 1.0);
    const double shaped = waveshape_with_factor(x, unit.derived[0]);
    w[0] = static_cast<float>(shaped);
    return shaped;
}

}  // namespace synth
