// Accumulate unit (code 10): pushes the sum of one output pair over the seven
// instrument voices, so that the master section can mix their buses.
#pragma once

#include <cstdint>

#include "synth/song_format.h"
#include "synth/unit.h"
#include "synth/units/output.h"

namespace synth {

struct Accumulate {
    // Parameter bytes: source.
    static constexpr UnitTraits traits = {.code = 10, .name = "accumulate", .parameter_bytes = 1, .stack = {0, 2, 2}};

    // The source byte counts back, in bytes, from the main pair to the pair read.
    enum Source : std::uint8_t { MAIN = 0, AUX = 8 };

    struct Parameters {
        std::uint8_t source;
    };
    static constexpr auto selector = &Parameters::source;

    static Parameters decode(ParameterBytes bytes) { return {bytes[0]}; }

    static constexpr Finding check(ParameterBytes bytes) {
        if (bytes[0] != MAIN && bytes[0] != AUX) return finding("accumulate source ", bytes[0], " is neither 0 nor 8");
        return {};
    }

    // Sums the chosen pair of voice_outputs(0) to voice_outputs(6) (each an
    // OutputPairs), voice 0 first.
    template <class VoiceOutputs>
    [[gnu::always_inline]] static void step(std::uint8_t source, const VoiceOutputs& voice_outputs, double& left,
                                            double& right) {
        const bool aux = source == AUX;
        double sum_left = 0.0;
        double sum_right = 0.0;
#pragma GCC unroll 8
        for (int v = 0; v < VOICE_COUNT; ++v) {
            const OutputPairs out = voice_outputs(v);
            sum_left = sum_left + (aux ? out.aux_left : out.main_left);
            sum_right = sum_right + (aux ? out.aux_right : out.main_right);
        }
        left = sum_left;
        right = sum_right;
    }

    // Pushes the right sum, then the left sum on top.
    template <class Io>
    [[gnu::always_inline]] static void run(Io& io, const Parameters& p) {
        step(p.source, [&io](int voice) -> OutputPairs { return io.voice_outputs(voice); }, io.top[1], io.top[0]);
    }
};

inline constexpr std::uint8_t ACCUMULATE = Accumulate::traits.code;

}  // namespace synth
