// Filter unit (code 3): a state-variable filter with two integrators.
//
// Parameters: frequency (F = (frequency + frequency_mod)² is the integrators'
// step), resonance (damping R; smaller rings longer), type (raw bits summed:
// low 0x01, high 0x02, band 0x04, peak 0x08 = low - high).
// Slot words: 0 low, 1 high, 2 band, 3 coefficient F, 4 frequency_mod,
// 5 resonance_mod (4 and 5 written only by store units).
#pragma once

#include <cstdint>

#include "synth/synth.h"

namespace synth {

// Returns the value that replaces the input x; `type` is the raw last byte.
[[gnu::always_inline]] inline double run_filter(const DecodedUnit& unit, std::uint8_t type, const Voice& record, UnitSlot& slot, double x) {
    if (record.note == 0) return x;  // the input passes unchanged
    float* w = slot.word;
    const double damping = unit.value[1] + static_cast<double>(w[5]);
    const double tuning = unit.value[0] + static_cast<double>(w[4]);
    const double coefficient = tuning * tuning;
    w[3] = static_cast<float>(coefficient);
    const double previous_band = w[2];
    // The new low and high values go on unrounded; the band integrator takes
    // F as stored, and the output sums the stored words.
    const double low = static_cast<double>(w[0]) + coefficient * previous_band;
    w[0] = static_cast<float>(low);
    const double high = (x - low) - damping * previous_band;
    w[1] = static_cast<float>(high);
    w[2] = static_cast<float>(previous_band + static_cast<double>(w[3]) * high);

    double out = 0.0;
    if (type & FILTER_LOW) out = out + w[0];
    if (type & FILTER_HIGH) out = out + w[1];
    if (type & FILTER_BAND) out = out + w[2];
    if (type & FILTER_PEAK) {
        out = out + w[0];
        out = out - w[1];
    }
    return out;
}

}  // namespace synth
