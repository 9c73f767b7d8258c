// The sine and the power of two the units call on every sample, in our own
// code rather than the C library's: every target then computes the same
// bits, and at the same speed. The C runtime of the Windows builds computes
// both with x87 instructions (fsin, f2xm1) that cost several times what the
// Linux library's take, and these two were over 45 % of a Windows render.
//
// Both are accurate to a small fraction of an ulp beyond the half ulp of
// the final rounding (tests/synth/accurate_math_test.cpp measures it
// against a 113-bit reference), as a correctly rounding library would be
// but for rare ties. Plain double arithmetic only: with -ffp-contract=off
// nothing is fused, so every instruction set gives the same result.
#pragma once

#include <cmath>

#include "synth/math_tables.h"

namespace synth {

// A value as the sum of two doubles, lo below half an ulp of hi.
struct DoubleDouble {
    double hi, lo;
};

// a + b exactly.
inline DoubleDouble two_sum(double a, double b) {
    const double s = a + b;
    const double b_part = s - a;
    return {s, (a - (s - b_part)) + (b - b_part)};
}

// a + b exactly, where |a| >= |b|.
inline DoubleDouble fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a × b exactly (no overflow), by splitting each into two 26-bit halves:
// no fused multiply-add, which older processors lack.
inline DoubleDouble two_product(double a, double b) {
    constexpr double SPLITTER = 134217729.0;  // 2^27 + 1
    const double p = a * b;
    const double ta = SPLITTER * a, tb = SPLITTER * b;
    const double a_hi = ta - (ta - a), b_hi = tb - (tb - b);
    const double a_lo = a - a_hi, b_lo = b - b_hi;
    return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

// sin x for 0 <= x <= 2π, the oscillator's 2π × phase; any other x (and
// NaN) goes to the C library. x = a + h with a = j·π/128 the nearest table
// point, and sin(a + h) = sin a + cos a · h + sin a (cos h - 1) + cos a (sin h - h),
// the first two terms carried exactly and the rest (below 2^-13 of the
// result) in plain doubles.
inline double sine(double x) {
    if (!(x >= 0.0 && x <= 6.283185307179586)) return std::sin(x);
    using namespace math_tables;
    constexpr double INVERSE_STEP = 40.74366543152521;  // 128/π
    const int j = static_cast<int>(x * INVERSE_STEP + 0.5);
    // h = x - j·π/128 to about 2^-120: j × PI_128_1 is exact and so (being
    // within a factor 2 of x) is its difference from x.
    const double t = x - j * PI_128_1;
    const DoubleDouble u = two_sum(t, -(j * PI_128_2));
    const DoubleDouble h = two_sum(u.hi, u.lo - j * PI_128_3);

    const double* const entry = SINE_COSINE[j];
    const double sin_a = entry[0], sin_a_lo = entry[1], cos_a = entry[2], cos_a_lo = entry[3];
    // |h| <= π/256: the series' next terms are below 2^-68 of the result.
    const double z = h.hi * h.hi;
    const double sin_h_less_h = h.hi * z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040)));
    const double cos_h_less_1 = z * (-0.5 + z * (1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320))));
    const DoubleDouble p = two_product(cos_a, h.hi);
    const DoubleDouble s = two_sum(sin_a, p.hi);
    const double rest = (sin_a * cos_h_less_1 + cos_a * sin_h_less_h) +
                        (((sin_a_lo + cos_a_lo * h.hi) + cos_a * h.lo) + p.lo + s.lo);
    return s.hi + rest;
}

// 2^f for -1 < f < 1. f = j/64 + h with |h| <= 1/128 (exact), and
// 2^f = T (1 + e + rest) with T = 2^(j/64) from the table, e = h ln 2 and
// rest = e²/2 + e³/6 + ...; T + T·e is carried exactly, the rest (below
// 2^-16 of the result) in plain doubles.
inline double exp2_fraction(double f) {
    using namespace math_tables;
    const int j = static_cast<int>(f * 64.0 + (f < 0.0 ? -0.5 : 0.5));
    const double h = f - j * (1.0 / 64);
    const DoubleDouble e = two_product(h, LN2_HI);
    const double y = e.hi;
    const double rest = y * y * (0.5 + y * (1.0 / 6 + y * (1.0 / 24 + y * (1.0 / 120 + y * (1.0 / 720 + y * (1.0 / 5040)))))) +
                        (e.lo + h * LN2_LO);
    const double t = EXP2_64THS[j + 64][0], t_lo = EXP2_64THS[j + 64][1];
    const DoubleDouble q = two_product(t, y);
    const DoubleDouble s = fast_two_sum(t, q.hi);
    return s.hi + ((t * rest + (t_lo + t_lo * y)) + q.lo + s.lo);
}

}  // namespace synth
