// Delay unit (code 5): feedback delay lines side by side, a dry path and a
// DC blocker.
//
// Every line receives the input × pregain² and is a feedback comb: what is
// written at one sample comes out `length` samples later, and goes back in
// low-pass filtered (by damp) and scaled by feedback. The unit outputs the
// dry input plus the raw outputs of its lines, through a DC blocker
// y(n) = s(n) - s(n-1) + 255/256 y(n-1). With one line it is an echo; banks
// of lines make a reverberator.
//
// Lines are records of a pool handed out in the order in which delay units
// run. The DC blocker of a unit with n lines lives in the record after them
// (which is also the first line of the next delay unit: its position and
// damp_state belong to that line, its dc to this unit).
#pragma once

#include <cstdint>

#include "synth/signal_math.h"
#include "synth/song_format.h"
#include "synth/unit.h"

namespace synth {

struct DcBlocker {
    float input;   // the previous input
    float output;  // the previous output
};

struct DelayLine {
    std::int32_t position;  // the cell read, then overwritten, at the line's next use
    float damp_state;       // the one-pole low-pass in the feedback path
    DcBlocker dc;           // the blocker of the delay unit whose last line is the record before
};

// The pool records and rings of one unit's lines: line i is record[i], its
// ring starts at rings + ring_offset[i] and is length[i] cells long;
// record[count] holds the unit's DC blocker.
struct DelayLines {
    DelayLine* record;
    float* rings;
    const std::uint32_t* ring_offset;
    const std::int32_t* length;

    float* ring(int line) const { return rings + ring_offset[line]; }
};

struct Delay {
    // Parameter bytes: pregain, dry, feedback, damp, time_index, count. It does
    // not test the note: echoes ring out after their voice falls silent.
    static constexpr UnitTraits traits = {.code = 5, .name = "delay", .parameter_bytes = 6, .stack = {1, 1, 3}};
    static constexpr LineUse lines(ParameterBytes bytes) { return {bytes[4], bytes[5]}; }

    static constexpr Finding check(ParameterBytes bytes) {
        if (bytes[5] < 1) return finding("a delay needs a count of at least 1 line");
        return {};
    }

    struct Parameters {
        double pregain;   // the lines receive x × pregain² (byte 64 feeds a quarter)
        double dry;       // factor of the direct input in the output
        double feedback;  // factor of the damped line output written back
        double damp;      // 0 passes the line output unfiltered; towards 1 filters it more
        double undamped;  // 1 - damp
        std::uint8_t count;
    };
    static constexpr auto selector = &Parameters::count;

    static Parameters decode(ParameterBytes bytes) {
        const double damp = scaled(bytes[3]);
        return {scaled(bytes[0]), scaled(bytes[1]), scaled(bytes[2]), damp, 1.0 - damp, bytes[5]};
    }

    // One sample of the unit over `count` lines: cell(i) is line i's current
    // cell, read and then overwritten, and damp_state(i) its low-pass state.
    // Returns the output that replaces x. Where the cells are and how the
    // lines advance is the caller's: one sample at a time (run_lines) or a
    // stretch of samples (the built-in song's fast path). Fused: see
    // plus_exact_product; damp (a byte / 128) and 255/256 have 8 bits, so
    // their products with a float are exact.
    template <bool Fused = false, class Cell, class DampState>
    [[gnu::always_inline]] static double step(const Parameters& p, int count, Cell cell, DampState damp_state,
                                              DcBlocker& dc, double x) {
        const double input = (x * p.pregain) * p.pregain;
        double acc = x * p.dry;
#pragma GCC unroll 16
        for (int i = 0; i < count; ++i) {
            float& line_cell = cell(i);
            float& line_damp_state = damp_state(i);
            const double out = line_cell;
            acc = acc + out;
            const double damped =
                plus_exact_product<Fused>(out * p.undamped, p.damp, static_cast<double>(line_damp_state));
            line_damp_state = static_cast<float>(damped);
            line_cell = static_cast<float>(damped * p.feedback + input);
        }
        const double y = exact_product_minus<Fused>(DC_BLOCK_COEFFICIENT, static_cast<double>(dc.output),
                                                    static_cast<double>(dc.input)) +
                         acc;
        dc.input = static_cast<float>(acc);
        dc.output = static_cast<float>(y);
        return y;
    }

    // One sample through the unit's lines, each then advancing by one cell.
    [[gnu::always_inline]] static double run_lines(const Parameters& p, const DelayLines& lines, double x) {
        const double y = step(
            p, p.count, [&](int i) -> float& { return lines.ring(i)[lines.record[i].position]; },
            [&](int i) -> float& { return lines.record[i].damp_state; }, lines.record[p.count].dc, x);
        for (int i = 0; i < p.count; ++i) {
            const std::int32_t next = lines.record[i].position + 1;
            lines.record[i].position = next < lines.length[i] ? next : 0;
        }
        return y;
    }

    template <class Io>
    [[gnu::always_inline]] static void run(Io& io, const Parameters& p) {
        io.top[-1] = run_lines(p, io.delay_lines(), io.top[-1]);
    }
};

inline constexpr std::uint8_t DELAY = Delay::traits.code;

}  // namespace synth
