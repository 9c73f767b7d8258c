// Envelope unit (code 1): the loudness contour of a note.
//
// Parameters (bytes scaled by 1/128): attack, decay, sustain (level 0..1),
// release, gain (128 = unity). A step exponent v moves the level by
// 2^(-24 v) per sample: byte 0 is one full swing per sample, 64 takes 4096
// samples, every further 16 bytes are 8 times slower.
// Slot words: 0 state (int32), 1 level, 2 gain_mod (written by store units).
#pragma once

#include <bit>
#include <cstdint>

#include "synth/signal_math.h"
#include "synth/synth.h"

namespace synth {

enum EnvelopeState : std::int32_t { ATTACK = 0, DECAY = 1, SUSTAIN = 2, RELEASE = 3, OFF = 4 };

inline std::int32_t envelope_state(const UnitSlot& slot) { return std::bit_cast<std::int32_t>(slot.word[0]); }
inline void set_envelope_state(UnitSlot& slot, std::int32_t state) { slot.word[0] = std::bit_cast<float>(state); }

// derived[0..2]: the attack, decay and release steps.
inline void decode_envelope(DecodedUnit& unit) {
    unit.derived[0] = exp2(-24.0 * unit.value[0]);
    unit.derived[1] = exp2(-24.0 * unit.value[1]);
    unit.derived[2] = exp2(-24.0 * unit.value[3]);
}

// Returns the value the unit pushes.
[[gnu::always_inline]] inline double run_envelope(const DecodedUnit& unit, const Voice& record, UnitSlot& slot) {
    if (record.note == 0) return 0.0;
    std::int32_t state = envelope_state(slot);
    if (record.release_count != 0) state = RELEASE;
    double level = slot.word[1];
    // Comparisons use the new level before it is rounded for storage; a
    // level landing exactly on the target moves on in the same sample.
    switch (state) {
        case ATTACK:
            level = level + unit.derived[0];
            if (level >= 1.0) {
                level = 1.0;
                state = DECAY;
            }
            break;
        case DECAY: {
            const double sustain = unit.value[2];
            level = level - unit.derived[1];
            if (level <= sustain) {
                level = sustain;
                state = SUSTAIN;
            }
            break;
        }
        case RELEASE:
            level = level - unit.derived[2];
            if (level <= 0.0) {
                level = 0.0;
                state = OFF;
            }
            break;
        default:  // sustain and off hold the level
            break;
    }
    set_envelope_state(slot, state);
    slot.word[1] = static_cast<float>(level);
    return level * (unit.value[4] + static_cast<double>(slot.word[2]));
}

}  // namespace synth
