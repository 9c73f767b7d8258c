// Envelope unit (code 1): the loudness contour of a note, and its end.
//
// The level rises by the attack step until it reaches 1, falls by the decay
// step to the sustain level and holds there until the voice is released;
// then it falls by the release step to 0 and the envelope is off. The unit
// pushes level × (gain + gain_mod). The envelope at position 0 of an
// instrument decides when the note is over: the machine silences the voice
// once that envelope is off.
#pragma once

#include <cstdint>

#include "synth/signal_math.h"
#include "synth/unit.h"

namespace synth {

struct Envelope {
    // Parameter bytes: attack, decay, sustain, release, gain.
    static constexpr UnitTraits traits = {
        .code = 1, .name = "envelope", .parameter_bytes = 5, .tests_note = true, .stack = {0, 1, 4}};

    // A step exponent v (its byte / 128) moves the level by 2^(-24 v) per
    // sample: byte 0 crosses the whole range in one sample, 64 in 4096
    // samples, and every further 16 bytes take 8 times as long.
    struct Parameters {
        double attack_step;
        double decay_step;
        double sustain;  // level at which the decay stops, 0 to 1
        double release_step;
        double gain;  // output factor, 1 at byte 128
    };

    static Parameters decode(ParameterBytes bytes) {
        return {exp2(-24.0 * scaled(bytes[0])), exp2(-24.0 * scaled(bytes[1])), scaled(bytes[2]),
                exp2(-24.0 * scaled(bytes[3])), scaled(bytes[4])};
    }

    enum Stage : std::int32_t { ATTACK = 0, DECAY = 1, SUSTAIN = 2, RELEASE = 3, OFF = 4 };

    struct State {
        Stage stage;     // word 0, the one integer word of any slot
        float level;     // normally 0 to 1
        float gain_mod;  // modulation input, added to gain; written by store units only
        float unused[5];
    };

    // One sample; returns the value the unit pushes. While the voice's
    // release_count is not 0 the envelope is in its release, from whatever
    // level it had reached.
    [[gnu::always_inline]] static double step(const Parameters& p, State& s, std::int32_t release_count) {
        std::int32_t stage = s.stage;
        if (release_count != 0) stage = RELEASE;
        double level = s.level;
        // The comparisons take the new level before it is rounded for
        // storage; a level that lands exactly on its target moves on in the
        // same sample.
        switch (stage) {
            case ATTACK:
                level = level + p.attack_step;
                if (level >= 1.0) {
                    level = 1.0;
                    stage = DECAY;
                }
                break;
            case DECAY:
                level = level - p.decay_step;
                if (level <= p.sustain) {
                    level = p.sustain;
                    stage = SUSTAIN;
                }
                break;
            case RELEASE:
                level = level - p.release_step;
                if (level <= 0.0) {
                    level = 0.0;
                    stage = OFF;
                }
                break;
            default:  // sustain and off hold the level
                break;
        }
        s.stage = static_cast<Stage>(stage);
        s.level = static_cast<float>(level);
        return level * (p.gain + static_cast<double>(s.gain_mod));
    }

    template <class Io>
    [[gnu::always_inline]] static void run(Io& io, const Parameters& p, State& s) {
        io.top[0] = step(p, s, io.release_count());
    }
};

inline constexpr std::uint8_t ENVELOPE = Envelope::traits.code;

}  // namespace synth
