// Oscillator unit (code 2): the only sound source.
//
// Parameters: transpose (byte - 64 semitones), detune ((byte - 64)/64
// semitones), phase (cycles), color (turning point of triangle_saw, width of
// pulse), shape (waveshaper setting, bytes 1..127, 64 = unchanged), gain
// (128 = unity), flags (raw: exactly one of sine 0x01, triangle_saw 0x02,
// pulse 0x04, noise 0x08; lfo 0x10).
// Slot words: 0 current_phase, 1 transpose_mod (×128 semitones),
// 2 detune_mod (semitones); 1 and 2 are written only by store units.
#pragma once

#include <cmath>
#include <cstdint>

#include "synth/signal_math.h"
#include "synth/synth.h"

namespace synth {

// derived[0]: the waveshaper factor of `shape`; derived[1]: the increment
// per sample at 0 semitones for this oscillator's mode; derived[2] and [3]:
// exact reciprocals of color and 1 - color, where they exist.
inline void decode_oscillator(DecodedUnit& unit) {
    unit.derived[0] = waveshape_factor(unit.value[4]);
    unit.derived[1] = (unit.raw_last & OSC_LFO) ? LFO_INCREMENT : NOTE_INCREMENT;
    unit.derived[2] = exact_reciprocal(unit.value[3]);
    unit.derived[3] = exact_reciprocal(1.0 - unit.value[3]);
}

[[gnu::always_inline]] inline double oscillator_waveform(const DecodedUnit& unit, std::uint8_t flags, double q,
                                                         std::int32_t& noise_seed) {
    const double color = unit.value[3];
    switch (flags & WAVE_BITS) {
        case WAVE_SINE:
            return std::sin(TWO_PI * q);
        case WAVE_TRIANGLE_SAW:
            if (q <= color) return 2.0 * divide(q, color, unit.derived[2]) - 1.0;
            return 2.0 * divide(1.0 - q, 1.0 - color, unit.derived[3]) - 1.0;
        case WAVE_PULSE:
            return q <= color ? 1.0 : -1.0;
        default:  // noise: the only other waveform a loaded song can hold
            return random_value(noise_seed);
    }
}

// Returns the value the unit pushes. `flags` is the unit's raw last byte,
// passed in so that a caller knowing it in advance lets the waveform be chosen
// once.
[[gnu::always_inline]] inline double run_oscillator(const DecodedUnit& unit, std::uint8_t flags, const Voice& record, UnitSlot& slot,
                             PitchMemo& memo, std::int32_t& noise_seed) {
    if (record.note == 0) return 0.0;
    double semitones = ((unit.value[0] - 0.5) + static_cast<double>(slot.word[1])) * 128.0;
    semitones = semitones + 2.0 * (unit.value[1] - 0.5);
    semitones = semitones + static_cast<double>(slot.word[2]);
    if (!(flags & OSC_LFO)) semitones = semitones + record.note;

    if (!(semitones == memo.semitones)) {
        memo.semitones = semitones;
        memo.increment = exp2(semitones * SEMITONE_FACTOR) * unit.derived[1];
    }
    const double phase = fraction((memo.increment + static_cast<double>(slot.word[0])) + 1.0);
    slot.word[0] = static_cast<float>(phase);
    const double q = fraction((phase + unit.value[2]) + 1.0);

    const double wave = oscillator_waveform(unit, flags, q, noise_seed);
    return waveshape_with_factor(wave, unit.derived[0]) * unit.value[5];
}

}  // namespace synth
