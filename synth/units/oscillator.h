// Oscillator unit (code 2): the only sound source.
//
// At every sample it advances its phase by an increment derived from the
// voice's note and its pitch parameters, evaluates its waveform there, passes
// the value through the waveshaper and scales it by its gain. With the lfo bit
// it ignores the note and runs slowly, to drive the modulation inputs of other
// units through store units.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "synth/signal_math.h"
#include "synth/unit.h"

namespace synth {

// The increment is a pure function of the pitch; remembering the last pitch
// of a unit saves the power of two whenever its pitch holds still. Kept
// beside the slots: a note-on does not clear it, since the function stays.
struct PitchMemo {
    double semitones;
    double increment;
};
// No pitch equals NaN, so the first pitch is always computed.
inline constexpr PitchMemo FRESH_PITCH_MEMO = {std::numeric_limits<double>::quiet_NaN(), 0.0};

struct Oscillator {
    // Parameter bytes: transpose, detune, phase, color, shape, gain, flags.
    static constexpr UnitTraits traits = {
        .code = 2, .name = "oscillator", .parameter_bytes = 7, .tests_note = true, .stack = {0, 1, 4}};

    // Bits of the flags byte: exactly one waveform, and the lfo mode, which
    // ignores the note and runs at LFO_INCREMENT. Bits 0x20 to 0x80 mean nothing.
    enum Flags : std::uint8_t {
        SINE = 0x01,          // sin(2π q)
        TRIANGLE_SAW = 0x02,  // from -1 at q = 0 up to +1 at q = color, then down towards -1
        PULSE = 0x04,         // +1 while q <= color, else -1
        NOISE = 0x08,         // the shared noise generator; the phase runs on unused
        WAVEFORM_BITS = 0x0F,
        LFO = 0x10,
    };

    static constexpr Finding check(ParameterBytes bytes) {
        const int waves = bytes[6] & WAVEFORM_BITS;
        if (waves == 0 || (waves & (waves - 1)) != 0)
            return finding("flags ", bytes[6], " must set exactly one waveform bit (sine, triangle_saw, pulse, noise)");
        if (bytes[4] < 1 || bytes[4] > 127) return finding("shape byte ", bytes[4], " is outside 1 to 127");
        return {};
    }

    struct Parameters {
        double transpose;  // coarse pitch: (transpose - 0.5) × 128 semitones, so byte 64 is none
        double detune;     // fine pitch: (detune - 0.5) × 2 semitones
        double phase;      // offset in cycles, added to the running phase before the waveform
        double color;      // turning point of triangle_saw, width of pulse
        double shape_factor;      // waveshaper curve of the shape byte (1 to 127; 64 changes nothing)
        double gain;              // output factor, 1 at byte 128
        double base_increment;    // cycles per sample at 0 semitones for this unit's mode
        double color_reciprocal;  // 1 / color where dividing by color is exactly that product, else 0
        double rest_reciprocal;   // the same for 1 - color
        std::uint8_t flags;
    };
    static constexpr auto selector = &Parameters::flags;

    static Parameters decode(ParameterBytes bytes) {
        const double color = scaled(bytes[3]);
        return {scaled(bytes[0]),
                scaled(bytes[1]),
                scaled(bytes[2]),
                color,
                waveshape_factor(scaled(bytes[4])),
                scaled(bytes[5]),
                (bytes[6] & LFO) ? LFO_INCREMENT : NOTE_INCREMENT,
                exact_reciprocal(color),
                exact_reciprocal(1.0 - color),
                bytes[6]};
    }

    struct State {
        float current_phase;  // running phase in cycles, 0 <= p < 1
        float transpose_mod;  // modulation input: w shifts the pitch by 128 × w semitones
        float detune_mod;     // modulation input, in semitones
        float unused[5];
    };

    // The waveform at phase q (0 <= q < 1). Fused: see plus_exact_product.
    template <bool Fused = false>
    [[gnu::always_inline]] static double waveform(const Parameters& p, double q, std::int32_t& noise_seed) {
        switch (p.flags & WAVEFORM_BITS) {
            case SINE:
                return sine<Fused>(TWO_PI * q);
            case TRIANGLE_SAW:
                if (q <= p.color) return 2.0 * divide(q, p.color, p.color_reciprocal) - 1.0;
                return 2.0 * divide(1.0 - q, 1.0 - p.color, p.rest_reciprocal) - 1.0;
            case PULSE:
                return q <= p.color ? 1.0 : -1.0;
            default:  // noise: the only other waveform a valid song can hold
                return random_value(noise_seed);
        }
    }

    // One sample of a sounding voice playing `note`; returns the value the
    // unit pushes. Noise draws from the seed that all noise oscillators share.
    template <bool Fused = false>
    [[gnu::always_inline]] static double step(const Parameters& p, State& s, std::int32_t note, PitchMemo& memo,
                                              std::int32_t& noise_seed) {
        double semitones = ((p.transpose - 0.5) + static_cast<double>(s.transpose_mod)) * 128.0;
        semitones = semitones + 2.0 * (p.detune - 0.5);
        semitones = semitones + static_cast<double>(s.detune_mod);
        if (!(p.flags & LFO)) semitones = semitones + note;

        if (!(semitones == memo.semitones)) {
            memo.semitones = semitones;
            memo.increment = exp2<Fused>(semitones * SEMITONE_FACTOR) * p.base_increment;
        }
        // The phase goes on unrounded; only the stored copy is a float.
        const double phase = fraction((memo.increment + static_cast<double>(s.current_phase)) + 1.0);
        s.current_phase = static_cast<float>(phase);
        const double q = fraction((phase + p.phase) + 1.0);
        return waveshape_with_factor(waveform<Fused>(p, q, noise_seed), p.shape_factor) * p.gain;
    }

    template <class Io>
    [[gnu::always_inline]] static void run(Io& io, const Parameters& p, State& s) {
        io.top[0] = step<fused_arithmetic<Io>>(p, s, io.note(), io.pitch_memo(), io.noise_seed());
    }
};

inline constexpr std::uint8_t OSCILLATOR = Oscillator::traits.code;

}  // namespace synth
