// Store unit (code 7): turns the top value into a modulation input of
// another unit of the same program, leaving the stack as it is.
//
// It writes amount' × a, rounded to a float, into word destination % 8 of
// the slot at position destination / 8 of its own record, with
// amount' = 2 × (amount - 0.5): byte 0 gives -1, 64 gives 0, 128 gives +1. A
// unit later in the program sees the value in the same sample, an earlier one
// in the next.
#pragma once

#include <cstdint>

#include "synth/unit.h"

namespace synth {

struct Store {
    // Parameter bytes: amount, destination.
    static constexpr UnitTraits traits = {.code = 7, .name = "store", .parameter_bytes = 2, .stack = {1, 1, 1}};

    // The word of the record's 256 that it writes; it must lie in the program's own slots.
    static constexpr int record_word(ParameterBytes bytes) { return bytes[1]; }

    struct Parameters {
        double factor;  // 2 × (amount - 0.5)
        std::uint8_t destination;
    };
    static constexpr auto selector = &Parameters::destination;

    static Parameters decode(ParameterBytes bytes) { return {2.0 * (scaled(bytes[0]) - 0.5), bytes[1]}; }

    [[gnu::always_inline]] static void step(const Parameters& p, double a, float& destination) {
        destination = static_cast<float>(p.factor * a);
    }

    template <class Io>
    [[gnu::always_inline]] static void run(Io& io, const Parameters& p) {
        step(p, io.top[-1], io.record_word(p.destination));
    }
};

inline constexpr std::uint8_t STORE = Store::traits.code;

}  // namespace synth
