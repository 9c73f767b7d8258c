// The vocabulary in which each unit kind describes itself to the machine.
// synth/units/README.md walks through adding a kind, also one that keeps
// more than its slot's eight words.
//
// A unit kind is a struct in its own file under synth/units/ holding:
//   traits               its UnitTraits (below)
//   stack_effect(bytes)  where what it takes and leaves depends on its bytes
//   Parameters           its parameters, named, decoded once by decode(bytes)
//   State                its slot's eight words, named (kinds that keep
//                        nothing in their slot have none)
//   step(...)            its math for one sample, on what it reads and writes
//   run(io, p[, state])  how a program feeds the step from the signal stack;
//                        a kind whose step(p, state, x) returns what replaces
//                        the top value x needs none
// and, where they apply:
//   check(bytes)         the domain its parameter bytes must keep to
//   selector             the Parameters field holding its last byte read as
//                        an integer (flags, type, operation...), which a
//                        program laid out in advance may take as a constant
//   lines(bytes)         the delay lines it runs
//   record_word(bytes)   the word of its record's slots that it writes
#pragma once

#include <cstdint>
#include <span>

#include "synth/signal_math.h"

namespace synth {

// A unit's parameter bytes, as stored in the value stream.
using ParameterBytes = std::span<const std::uint8_t>;

// A parameter byte b means b/128: 64 is one half, 128 is one.
constexpr double scaled(std::uint8_t byte) { return byte * VALUE_SCALE; }

struct StackEffect {
    int takes;   // values taken from the top of the stack
    int leaves;  // values left in their place
    int room;    // most values held above the depth at which it is called, its result included
};

// What every kind declares of itself.
struct UnitTraits {
    std::uint8_t code;    // its byte in the program stream
    const char* name;     // its name in messages
    int parameter_bytes;  // bytes it takes from the value stream at every run
    // Whether a silent voice skips it: in its place the stack gets 0 for
    // what it would push, and its input stays as it is.
    bool tests_note = false;
    StackEffect stack;  // what it takes and leaves, and its working room
};

// The delay lines a unit runs: `count` lines, their lengths the entries of
// delay_times from `time_index` on.
struct LineUse {
    int time_index = 0;
    int count = 0;
};

// Whether a unit run on `io` may round a × b + c once where a × b is exact
// (plus_exact_product): an Io compiled for processors with fused
// multiply-add says so with a constant FUSED.
template <class Io>
inline constexpr bool fused_arithmetic = requires { requires Io::FUSED; };

// A broken rule in words: `text`, or `text`, the number `detail`, then
// `text_after`. Messages are assembled from these parts, never through a
// format string.
struct Finding {
    bool broken = false;  // whether a rule is broken
    const char* text = "";
    bool has_detail = false;
    long detail = 0;
    const char* text_after = "";

    constexpr explicit operator bool() const { return broken; }
};

constexpr Finding finding(const char* text) { return Finding{true, text}; }
constexpr Finding finding(const char* text, long detail, const char* text_after) {
    return Finding{true, text, true, detail, text_after};
}

}  // namespace synth
