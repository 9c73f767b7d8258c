// Pan unit (code 8): makes a stereo pair of two equal halves of the top value.
#pragma once

#include <cstdint>

#include "synth/unit.h"

namespace synth {

struct Pan {
    static constexpr UnitTraits traits = {.code = 8, .name = "pan", .parameter_bytes = 0, .stack = {1, 2, 1}};

    struct Parameters {};

    static Parameters decode(ParameterBytes) { return {}; }

    // `top` is the first free cell of the stack: a -> a/2, a/2.
    template <class Top>
    [[gnu::always_inline]] static void step(Top top) {
        const double half = top[-1] * 0.5;
        top[-1] = half;
        top[0] = half;
    }

    template <class Io>
    [[gnu::always_inline]] static void run(Io& io, const Parameters&) {
        step(io.top);
    }
};

inline constexpr std::uint8_t PAN = Pan::traits.code;

}  // namespace synth
