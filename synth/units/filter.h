// Filter unit (code 3): a state-variable filter with two integrators.
//
// Its low-pass, high-pass, band-pass and peak (low minus high) outputs are
// selected by the bits of its type byte and summed. The integrators advance by
// F = (frequency + frequency_mod)² per sample and are damped by
// R = resonance + resonance_mod: a smaller R rings longer and peaks higher.
// It is tuned to fc = asin(F / 2) / π cycles per sample, where the low-,
// high- and band-pass outputs all have the gain 1/R; the low pass passes a
// constant unchanged. Settings for which the filter grows without bound are
// the song's to avoid.
#pragma once

#include <cstdint>

#include "synth/unit.h"

namespace synth {

struct Filter {
    // Parameter bytes: frequency, resonance, type.
    static constexpr UnitTraits traits = {
        .code = 3, .name = "filter", .parameter_bytes = 3, .tests_note = true, .stack = {1, 1, 2}};

    // Bits of the type byte, summed when several are set; 0x10 to 0x80 add nothing.
    enum Type : std::uint8_t { LOW = 0x01, HIGH = 0x02, BAND = 0x04, PEAK = 0x08 };

    struct Parameters {
        double frequency;  // tuning, before squaring
        double resonance;  // damping
        std::uint8_t type;
    };
    static constexpr auto selector = &Parameters::type;

    static Parameters decode(ParameterBytes bytes) { return {scaled(bytes[0]), scaled(bytes[1]), bytes[2]}; }

    struct State {
        float low;            // low-pass integrator
        float high;           // high-pass value of the latest sample
        float band;           // band-pass integrator
        float coefficient;    // F of the latest sample
        float frequency_mod;  // modulation input, added to frequency; written by store units only
        float resonance_mod;  // modulation input, added to resonance; written by store units only
        float unused[2];
    };

    // One sample: returns the output that replaces the input x.
    [[gnu::always_inline]] static double step(const Parameters& p, State& s, double x) {
        const double damping = p.resonance + static_cast<double>(s.resonance_mod);
        const double tuning = p.frequency + static_cast<double>(s.frequency_mod);
        const double coefficient = tuning * tuning;
        s.coefficient = static_cast<float>(coefficient);
        const double previous_band = s.band;
        // The new low and high values go on unrounded; the band integrator
        // takes F as stored, and the output sums the stored values.
        const double low = static_cast<double>(s.low) + coefficient * previous_band;
        s.low = static_cast<float>(low);
        const double high = (x - low) - damping * previous_band;
        s.high = static_cast<float>(high);
        s.band = static_cast<float>(previous_band + static_cast<double>(s.coefficient) * high);

        double out = 0.0;
        if (p.type & LOW) out = out + s.low;
        if (p.type & HIGH) out = out + s.high;
        if (p.type & BAND) out = out + s.band;
        if (p.type & PEAK) {
            out = out + s.low;
            out = out - s.high;
        }
        return out;
    }
};

inline constexpr std::uint8_t FILTER = Filter::traits.code;

}  // namespace synth
