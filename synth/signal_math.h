// Functions the units share: the waveshaper, the power of two, the noise
// generator, and the constants built from their 32-bit patterns.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "synth/accurate_math.h"
#include "synth/bit_cast.h"

// Every sample is fixed to the bit: double arithmetic, rounded to float where
// a value is stored. Arithmetic carried out in a wider format (x87's extended
// precision) gives other bits, so such a build is refused.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "synth/ needs FLT_EVAL_METHOD 0: build with SSE2 arithmetic (-msse2 -mfpmath=sse on 32-bit x86)"
#endif

namespace synth {

// Turns semitones into octaves: one step below the float nearest to 1/12.
inline constexpr double SEMITONE_FACTOR = bit_cast<float>(std::uint32_t{0x3DAAAAAA});
// Phase increment per sample at 0 semitones (4.0879 Hz, so note 81 is 440 Hz).
inline constexpr double NOTE_INCREMENT = bit_cast<float>(std::uint32_t{0x38C265DC});
// Phase increment per sample at 0 semitones for low-frequency oscillators.
inline constexpr double LFO_INCREMENT = bit_cast<float>(std::uint32_t{0x3857C19A});
// Pole of the delay unit's DC blocker, 255/256.
inline constexpr double DC_BLOCK_COEFFICIENT = bit_cast<float>(std::uint32_t{0x3F7F0000});
inline constexpr double TWO_PI = 6.283185307179586476925286766559;
inline constexpr double VALUE_SCALE = 1.0 / 128.0;

// The clamp shared by the waveshaper and the final output: >= 1 and NaN give
// 1, <= -1 gives -1. Written as two selections that compile to a minimum and
// a maximum instruction (a NaN fails the first comparison), not branches
// that the signal's sign and size would mispredict.
inline double clamp_unit(double x) {
    const double at_most_one = x < 1.0 ? x : 1.0;
    return at_most_one > -1.0 ? at_most_one : -1.0;
}

// The waveshaper's curve factor k for a setting s (a scaled byte 1..127):
// slope 1 + k at zero; s = 0.5 gives k = 0, the identity. The units that
// shape (oscillator, distortion) take it once, when their bytes are decoded.
constexpr double waveshape_factor(double s) {
    const double a = 2.0 * (s - 0.5);
    return 2.0 * a / (1.0 - a);
}

// y = x(1 + k) / (1 + k|x|) after clamping x to [-1, 1].
inline double waveshape_with_factor(double x, double k) {
    x = clamp_unit(x);
    // k = 0 is the identity: x × 1 ÷ (1 + 0) gives x exactly, so skip the division.
    if (k == 0.0) return x;
    return (x * (1.0 + k)) / (1.0 + k * std::fabs(x));
}

// x truncated toward zero: one instruction where the render path is built
// for processors with SSE4.1 (see fast_path/fast_path.cpp).
inline double truncate(double x) { return std::trunc(x); }

// Fractional part by truncation toward zero (the remainder of a division by 1).
inline double fraction(double x) { return x - truncate(x); }

// 2^x as 2^f × 2^n with n = x truncated toward zero and f = x - n.
// Fused: see plus_exact_product.
template <bool Fused = false>
[[gnu::always_inline]] inline double exp2(double x) {
    // Beyond ±4096 the result is 0 or infinity either way; NaN stays NaN.
    if (!(std::fabs(x) < 4096.0)) return std::exp2(x);
    const double n = truncate(x);
    const double f = x - n;
    const int exponent = static_cast<int>(n);
    // Scaling by a normal power of two is one exact multiplication with the
    // same single rounding as ldexp, and much cheaper.
    if (exponent >= -1022 && exponent <= 1023)
        return exp2_fraction<Fused>(f) * bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
    return std::ldexp(exp2_fraction<Fused>(f), exponent);
}

// The reciprocal of d when dividing by d is exactly a multiplication by it
// (d a power of two), else 0.
inline double exact_reciprocal(double d) {
    int exponent = 0;
    if (d > 0.0 && std::frexp(d, &exponent) == 0.5) return std::ldexp(1.0, 1 - exponent);
    return 0.0;
}

// n ÷ d, through the reciprocal r = exact_reciprocal(d) where there is one.
inline double divide(double n, double d, double r) { return r != 0.0 ? n * r : n / d; }


// Advances the shared noise seed (×16007, wrapping as a signed 32-bit value)
// and returns -seed / 2^31: strictly between -1 and 1, never 0 for an odd seed.
inline double random_value(std::int32_t& noise_seed) {
    noise_seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(noise_seed) * 16007u);
    return static_cast<double>(noise_seed) / -2147483648.0;
}

}  // namespace synth
