// Delay units of the built-in song over a block of samples. Per sample they
// do exactly what Delay::run_lines does (the same Delay::step), but each line
// walks a stretch of its ring that has no wrap in it, its state held in
// registers, and two units working on the two channels of a pair advance
// together, which keeps many independent recurrences in flight.
#pragma once

#include <algorithm>
#include <cstdint>

#include "synth/units/delay.h"

namespace synth::fast_path {

// Runs one delay unit (CountB 0) or two side by side over `n` samples: xa[k]
// (and xb[k]) is the input of sample k and is replaced by its output. The
// units share no state: where a DC record is also the other unit's line, its
// dc fields are apart from that line's fields. Fused: see plus_exact_product.
template <int CountA, int CountB, bool Fused>
[[gnu::always_inline]] inline void run_delays_block(const Delay::Parameters& parameters_a, DelayLines lines_a,
                                                    const Delay::Parameters* parameters_b, DelayLines lines_b,
                                                    double* xa, double* xb, int n) {
    constexpr int lines = CountA + CountB;
    // Copies in locals: the stores into the stack (doubles) could otherwise
    // alias the parameters, and ring stores (floats) the lines' records.
    const Delay::Parameters a = parameters_a;
    const Delay::Parameters b = CountB ? *parameters_b : parameters_a;
    DcBlocker dc_a = lines_a.record[CountA].dc;
    DcBlocker dc_b = CountB ? lines_b.record[CountB].dc : dc_a;
    float* ring[lines];
    std::int32_t length[lines];
    std::int32_t position[lines];
    float damp_state[lines];
    for (int i = 0; i < lines; ++i) {
        const DelayLines& unit = i < CountA ? lines_a : lines_b;
        const int line = i < CountA ? i : i - CountA;
        ring[i] = unit.ring(line);
        length[i] = unit.length[line];
        position[i] = unit.record[line].position;
        damp_state[i] = unit.record[line].damp_state;
    }

    for (int k = 0; k < n;) {
        // Run up to the first wrap of any line, so the loop needs no test.
        int run = n - k;
        for (int i = 0; i < lines; ++i) run = std::min(run, length[i] - position[i]);
        float* cell[lines];
        for (int i = 0; i < lines; ++i) cell[i] = ring[i] + position[i];
        for (int j = 0; j < run; ++j, ++k) {
            xa[k] = Delay::step<Fused>(
                a, CountA, [&](int i) -> float& { return cell[i][j]; },
                [&](int i) -> float& { return damp_state[i]; }, dc_a, xa[k]);
            if constexpr (CountB > 0)
                xb[k] = Delay::step<Fused>(
                    b, CountB, [&](int i) -> float& { return cell[CountA + i][j]; },
                    [&](int i) -> float& { return damp_state[CountA + i]; }, dc_b, xb[k]);
        }
        for (int i = 0; i < lines; ++i) {
            position[i] += run;
            if (position[i] == length[i]) position[i] = 0;
        }
    }

    for (int i = 0; i < lines; ++i) {
        const DelayLines& unit = i < CountA ? lines_a : lines_b;
        const int line = i < CountA ? i : i - CountA;
        unit.record[line].position = position[i];
        unit.record[line].damp_state = damp_state[i];
    }
    lines_a.record[CountA].dc = dc_a;
    if constexpr (CountB > 0) lines_b.record[CountB].dc = dc_b;
}

}  // namespace synth::fast_path
