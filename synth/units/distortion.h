// Distortion unit (code 4): the waveshaper behind a sample-and-hold.
//
// A new input is shaped about once every 1/hold_rate² samples (hold_rate 1,
// byte 128, takes every sample; 0 keeps the first sample of the note); in
// between the unit repeats the value it last computed. Its output stays
// within [-1, 1].
#pragma once

#include <cstdint>

#include "synth/signal_math.h"
#include "synth/unit.h"

namespace synth {

struct Distortion {
    // Parameter bytes: drive, hold_rate.
    static constexpr UnitTraits traits = {
        .code = 4, .name = "distortion", .parameter_bytes = 2, .tests_note = true, .stack = {1, 1, 3}};

    static constexpr Finding check(ParameterBytes bytes) {
        if (bytes[0] < 1 || bytes[0] > 127) return finding("drive byte ", bytes[0], " is outside 1 to 127");
        return {};
    }

    struct Parameters {
        double drive_factor;  // waveshaper curve of the drive byte (1 to 127; 64 only clamps to ±1)
        double hold_step;     // hold_rate², taken off the counter at every sample
    };

    static Parameters decode(ParameterBytes bytes) {
        return {waveshape_factor(scaled(bytes[0])), scaled(bytes[1]) * scaled(bytes[1])};
    }

    struct State {
        float held;          // the output last computed
        float hold_counter;  // computes again when it falls to 0 or below
        float unused[6];
    };

    // One sample: returns the output that replaces the input x. The counter
    // starts at 0, so the first sample of a note always computes.
    [[gnu::always_inline]] static double step(const Parameters& p, State& s, double x) {
        s.hold_counter = static_cast<float>(static_cast<double>(s.hold_counter) - p.hold_step);
        if (s.hold_counter > 0.0f) return s.held;
        s.hold_counter = static_cast<float>(static_cast<double>(s.hold_counter) + 1.0);
        const double shaped = waveshape_with_factor(x, p.drive_factor);
        s.held = static_cast<float>(shaped);
        return shaped;
    }
};

inline constexpr std::uint8_t DISTORTION = Distortion::traits.code;

}  // namespace synth
