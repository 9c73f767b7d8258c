// Output unit (code 9): takes a stereo pair off the stack and writes it,
// scaled by gain and by aux, to its record's main and auxiliary outputs.
// Both factors are linear: byte 128 is unity.
#pragma once

#include <cstdint>

#include "synth/unit.h"

namespace synth {

// A record's two stereo outputs, written at every sample by its output unit:
// the auxiliary (effects) bus, then the main bus.
struct OutputPairs {
    float aux_left;
    float aux_right;
    float main_left;
    float main_right;
};

struct Output {
    // Parameter bytes: gain, aux.
    static constexpr UnitTraits traits = {.code = 9, .name = "output", .parameter_bytes = 2, .stack = {2, 0, 3}};

    struct Parameters {
        double gain;  // factor to the main outputs
        double aux;   // factor to the auxiliary outputs
    };

    static Parameters decode(ParameterBytes bytes) { return {scaled(bytes[0]), scaled(bytes[1])}; }

    // `out` is an OutputPairs, or anything with its four fields.
    template <class Outputs>
    [[gnu::always_inline]] static void step(const Parameters& p, double left, double right, Outputs&& out) {
        out.aux_left = static_cast<float>(left * p.aux);
        out.aux_right = static_cast<float>(right * p.aux);
        out.main_left = static_cast<float>(left * p.gain);
        out.main_right = static_cast<float>(right * p.gain);
    }

    template <class Io>
    [[gnu::always_inline]] static void run(Io& io, const Parameters& p) {
        step(p, io.top[-1], io.top[-2], io.outputs());
    }
};

inline constexpr std::uint8_t OUTPUT = Output::traits.code;

}  // namespace synth
