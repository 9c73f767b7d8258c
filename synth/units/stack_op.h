// Stack operation unit (code 6): rearranges or combines the values on top of
// the signal stack. For a stereo pair the top value is the left channel.
#pragma once

#include <cstdint>

#include "synth/unit.h"

namespace synth {

struct StackOp {
    // Parameter bytes: operation. What it takes and leaves depends on the operation.
    static constexpr UnitTraits traits = {.code = 6, .name = "stack_op", .parameter_bytes = 1, .stack = {0, 0, 1}};

    // With a the top value, b the one below it, then c and d (after: top first).
    enum Operation : std::uint8_t {
        DROP = 1,           // a, b -> b
        ADD = 2,            // a, b -> b + a
        MULTIPLY = 3,       // a, b -> b × a
        DUPLICATE_TOP = 4,  // a -> a, a (not plain DUPLICATE: windows.h defines that as a macro)
        EXCHANGE = 5,       // a, b -> b, a
        ADD_KEEP = 6,       // a, b -> a + b, b
        MULTIPLY_KEEP = 7,  // a, b -> a × b, b
        ADD_PAIRS = 8,      // a, b, c, d -> c + a, d + b: the pair (a, b) onto the pair (c, d)
    };

    static constexpr StackEffect stack_effect(ParameterBytes bytes) {
        // drop needs only the value it removes.
        constexpr int takes[9] = {0, 1, 2, 2, 1, 2, 2, 2, 4};
        constexpr int leaves[9] = {0, 0, 1, 1, 2, 2, 2, 2, 2};
        const int operation = bytes[0] <= ADD_PAIRS ? bytes[0] : 0;
        return {takes[operation], leaves[operation], traits.stack.room};
    }

    static constexpr Finding check(ParameterBytes bytes) {
        if (bytes[0] < DROP || bytes[0] > ADD_PAIRS) return finding("stack operation ", bytes[0], " is not 1 to 8");
        return {};
    }

    struct Parameters {
        std::uint8_t operation;
    };
    static constexpr auto selector = &Parameters::operation;

    static Parameters decode(ParameterBytes bytes) { return {bytes[0]}; }

    // `top` is the first free cell of the stack: top[-1] is a, top[-2] is b.
    template <class Top>
    [[gnu::always_inline]] static void step(std::uint8_t operation, Top top) {
        const double a = top[-1];
        switch (operation) {
            case DROP:
                break;
            case ADD:
                top[-2] = top[-2] + a;
                break;
            case MULTIPLY:
                top[-2] = top[-2] * a;
                break;
            case DUPLICATE_TOP:
                top[0] = a;
                break;
            case EXCHANGE:
                top[-1] = top[-2];
                top[-2] = a;
                break;
            case ADD_KEEP:
                top[-1] = a + top[-2];
                break;
            case MULTIPLY_KEEP:
                top[-1] = a * top[-2];
                break;
            default:  // ADD_PAIRS
                top[-3] = top[-3] + a;
                top[-4] = top[-4] + top[-2];
                break;
        }
    }

    template <class Io>
    [[gnu::always_inline]] static void run(Io& io, const Parameters& p) {
        step(p.operation, io.top);
    }
};

inline constexpr std::uint8_t STACK_OP = StackOp::traits.code;

}  // namespace synth
