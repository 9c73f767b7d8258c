// The sine and the power of two the units call on every sample, in our own
// code rather than the C library's: every target then computes the same
// bits, and at the same speed. The C runtime of the Windows builds computes
// both with x87 instructions (fsin, f2xm1) that cost several times what the
// Linux library's take, and these two were over 45 % of a Windows render.
//
// Both are within a hair of the half ulp of a correctly rounded result
// (the sine 0.5002 ulp, the power of two 0.503; tests/synth/
// accurate_math_test.cpp measures them against 113-bit references), and
// are correctly rounded more often than the C libraries' on Linux. Plain
// double arithmetic only: with -ffp-contract=off nothing is fused, so
// every instruction set gives the same result.
#pragma once

#include <cmath>
#include <cstdint>

#include "synth/bit_cast.h"
#include "synth/math_tables.h"

namespace synth {

// x + a × b, x - a × b and a × b - x for an exact product a × b, so
// rounded once either way. With Fused, one fused multiply-add each: shorter
// on the paths that wait for them, the same bits. Only code compiled for
// processors that have the instruction asks for it; elsewhere __builtin_fma
// would be the C library's slow routine.
template <bool Fused>
[[gnu::always_inline]] inline double plus_exact_product(double x, double a, double b) {
    if constexpr (Fused)
        return __builtin_fma(a, b, x);
    else
        return x + a * b;
}
template <bool Fused>
[[gnu::always_inline]] inline double minus_exact_product(double x, double a, double b) {
    if constexpr (Fused)
        return __builtin_fma(-a, b, x);
    else
        return x - a * b;
}
template <bool Fused>
[[gnu::always_inline]] inline double exact_product_minus(double a, double b, double x) {
    if constexpr (Fused)
        return __builtin_fma(a, b, -x);
    else
        return a * b - x;
}

// a × b - p exactly, p being a × b rounded: one fused multiply-add, or
// Dekker's sum of products of halves (a_big + a_small = a, each product
// of a half of a with a half of b exact).
template <bool Fused>
[[gnu::always_inline]] inline double product_error(double a, double a_big, double a_small, double b, double p) {
    if constexpr (Fused) {
        return __builtin_fma(a, b, -p);
    } else {
        constexpr double SPLITTER = 134217729.0;  // 2^27 + 1
        const double tb = SPLITTER * b;
        const double b_big = tb - (tb - b), b_small = b - b_big;
        return ((a_big * b_big - p) + a_big * b_small + a_small * b_big) + a_small * b_small;
    }
}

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

// The integer nearest to x (|x| < 2^31), as a double and as an int. Adding
// 1.5 × 2^52 rounds x to an integer in the low bits: shorter than a
// conversion to int and back, and both functions wait on it.
struct NearestInteger {
    double value;
    int index;
};
inline NearestInteger nearest_integer(double x) {
    constexpr double SHIFT = 6755399441055744.0;  // 1.5 × 2^52
    const double shifted = x + SHIFT;
    return {shifted - SHIFT, static_cast<int>(static_cast<std::int32_t>(bit_cast<std::uint64_t>(shifted)))};
}

// sin x for 0 <= x <= 2π, the oscillator's 2π × phase; any other x (and
// NaN) goes to the C library. x = a + h with a = j·π/128 the nearest table
// point, and sin(a + h) = sin a + cos a · h + sin a (cos h - 1) + cos a (sin h - h),
// the first two terms carried exactly and the rest (below 2^-13 of the
// result) in plain doubles. Fused: see plus_exact_product.
template <bool Fused = false>
[[gnu::always_inline]] inline double sine(double x) {
    if (!(x >= 0.0 && x <= 6.283185307179586)) return std::sin(x);
    using namespace math_tables;
    constexpr double INVERSE_STEP = 40.74366543152521;  // 128/π
    const NearestInteger j = nearest_integer(x * INVERSE_STEP);
    // h = x - j·π/128 to about 2^-120, as h_hi + h_lo: j × PI_128_1 is
    // exact and so (being within a factor 2 of x) is its difference from x.
    const double t = minus_exact_product<Fused>(x, j.value, PI_128_1);
    const DoubleDouble u = two_sum(t, -(j.value * PI_128_2));
    const double h_hi = u.hi, h_lo = u.lo - j.value * PI_128_3;

    const double* const entry = SINE_COSINE[j.index];
    const double sin_a = entry[0], sin_a_lo = entry[1], cos_a = entry[2], cos_a_lo = entry[3];
    // |h| <= π/256: the series' next terms are below 2^-68 of the result.
    const double z = h_hi * h_hi;
    const double sin_h_less_h = h_hi * z * ((-1.0 / 6 + z * (1.0 / 120)) + z * z * (-1.0 / 5040));
    const double cos_h_less_1 = z * (-0.5 + z * (1.0 / 24)) + z * z * z * (-1.0 / 720 + z * (1.0 / 40320));
    // cos a × h exactly: cos a comes split in two 26-bit halves.
    const double p = cos_a * h_hi;
    const double p_lo = product_error<Fused>(cos_a, entry[4], entry[5], h_hi, p);
    const DoubleDouble s = two_sum(sin_a, p);
    const double rest = (sin_a * cos_h_less_1 + cos_a * sin_h_less_h) +
                        (((sin_a_lo + cos_a_lo * h_hi) + cos_a * h_lo) + p_lo + s.lo);
    return s.hi + rest;
}

// 2^f for -1 < f < 1. f = j/256 + h with |h| <= 1/512 (exact), and
// 2^f = T (1 + p) with T = 2^(j/256) from the table and p = 2^h - 1 =
// e + e²/2 + ... (e = h ln 2, below 2^-9.5): p's and T·p's roundings are
// below 2^-9.5 of the result's last bit. The oscillator's pitch calls it at
// every sample, so it is kept short: no exact products. Fused: see
// plus_exact_product.
template <bool Fused = false>
[[gnu::always_inline]] inline double exp2_fraction(double f) {
    using namespace math_tables;
    const NearestInteger j = nearest_integer(f * 256.0);
    const double h = minus_exact_product<Fused>(f, j.value, 1.0 / 256);
    const double e = h * LN2_HI;
    const double e2 = e * e;
    // The series in Estrin's order; its first term left out is below 2^-79.
    const double p = e + (e2 * (0.5 + e * (1.0 / 6)) + e2 * e2 * (1.0 / 24 + e * (1.0 / 120 + e * (1.0 / 720)))) +
                     h * LN2_LO;
    const double t = EXP2_256THS[j.index + 256][0], t_lo = EXP2_256THS[j.index + 256][1];
    return t + (t * p + t_lo * (1.0 + p));
}

}  // namespace synth
